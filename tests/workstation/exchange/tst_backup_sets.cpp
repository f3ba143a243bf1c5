#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/FileTree.h"
#include "workstation/exchange/BackupWork.h"
#include "workstation/exchange/DatabaseBackup.h"
#include "workstation/exchange/RangeRestore.h"
#include "workstation/exchange/WholeRestore.h"
#include "workstation/records/ExamRecords.h"
#include "platform/sql/QueryCursor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A live database under a temporary application folder, with image and video roots.
struct Clinic : testing::BlankDbFixture
{
    QString pic = folder.file(QStringLiteral("pic"));
    QString video = folder.file(QStringLiteral("video"));
    QString set = folder.file(QStringLiteral("set"));
    QString bak = folder.file(QStringLiteral("set/DATA.dbbak"));

    Clinic() { QDir().mkpath(pic), QDir().mkpath(video), QDir().mkpath(set); }

    BackupPlaces places() const
    {
        return {{db.path(), folder.file(QStringLiteral("DATA/DBAutoBak.Bak"))}, pic, video, {}};
    }

    void addExam(const QString &jcbh, const QString &date, const QString &picdir,
                 const QString &videoDir)
    {
        db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,jcsj,picdir,VideoDir) values (?,?,?,?,?)"),
                   {jcbh, QStringLiteral("患者") + jcbh, date, picdir, videoDir});
    }
    int count(const QString &where = QStringLiteral("1"))
    {
        return db.scalar(QStringLiteral("select count(*) from PatientInfo where ") + where).toInt();
    }
};

} // namespace

class TestBackupSets : public QObject
{
    Q_OBJECT

private slots:
    void setLayout_data()
    {
        QTest::addColumn<bool>("ranged");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("e1Files");
        // Images and videos share one folder per examination; the video of the same name wins;
        // hidden files come along, subfolders do not; a picdir without a last part, or one that
        // would leave the set, gets no folder.
        QTest::newRow("whole") << false << QStringList{"E1", "E2"}
                               << QStringList{".IMG_0001.jpg.backup", ".hidden.jpg", "a.jpg", "b.JPG", "v.avi"};
        QTest::newRow("range") << true << QStringList{"E1"}
                               << QStringList{".IMG_0001.jpg.backup", ".hidden.jpg", "a.jpg", "b.JPG", "v.avi"};
    }
    void setLayout()
    {
        QFETCH(bool, ranged);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, e1Files);
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        c.addExam("E2", "2024-03-07", c.pic + "/E2", c.video + "/E2");
        c.addExam("E3", "2024-03-05", "", c.video + "/E3");
        c.addExam("E4", "2024-03-05", c.pic + "/", c.video + "/E4");
        c.addExam("E5", "2024-03-05", c.pic + "/..", c.video + "/E5");
        writeFile(c.pic + "/E1/a.jpg", "image");
        writeFile(c.pic + "/E1/b.JPG", "B");
        writeFile(c.pic + "/E1/.hidden.jpg", "H");
        writeFile(c.pic + "/E1/sub/deep.jpg", "D");
        // What a picture write cut off by a crash leaves: never part of a backup. A clinic's own
        // file of a name like it is.
        writeFile(c.pic + "/E1/.a.jpg.Qx3Zt9~atomic-write", "half a picture");
        writeFile(c.pic + "/E1/.IMG_0001.jpg.backup", "the clinic's");
        writeFile(c.video + "/E1/a.jpg", "video");
        writeFile(c.video + "/E1/v.avi", "AVI");
        writeFile(c.pic + "/E2/x.jpg", "X");
        for (const char *e : {"E3", "E4", "E5"})
            writeFile(c.video + "/" + e + "/lost.avi", "L");
        writeFile(c.set + "/OLD/kept.jpg", "old set"); // an earlier examination stays

        std::optional<BackupDateRange> range;
        if (ranged)
            range = BackupDateRange{QDate(2024, 3, 5), QDate(2024, 3, 5)};
        const BackupOutcome out = BackupDatabase(c.db, c.set, c.bak, range, c.places());
        QVERIFY2(out.ok(), qPrintable(out.error + out.failedFiles.join(',')));

        QStringList expected = folders + QStringList{"OLD"};
        expected.sort();
        QCOMPARE(QDir(c.set).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);
        QCOMPARE(filesIn(c.set + "/E1"), e1Files);
        QCOMPARE(readAll(c.set + "/E1/a.jpg"), QByteArray("video"));
        QCOMPARE(filesIn(c.set), QStringList{"DATA.dbbak"});
        QVERIFY(!QFileInfo::exists(c.folder.file("E5")));
        // The file holds every examination, also for a range.
        sql::Database copy;
        copy.open(c.bak, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        QCOMPARE(copy.scalar("select count(*) from PatientInfo").toInt(), 5);
    }

    void copyFolderFiles()
    {
        Clinic c;
        writeFile(c.pic + "/src/A.JPG", "1");
        writeFile(c.pic + "/src/b.jpg", "2");
        writeFile(c.pic + "/src/c.avi", "3");
        writeFile(c.pic + "/src/noext", "4");
        QDir().mkpath(c.pic + "/dst");
        QVERIFY(CopyFolderFiles(c.pic + "/src", c.pic + "/dst", "*.jpg"));
        QCOMPARE(filesIn(c.pic + "/dst"), (QStringList{"A.JPG", "b.jpg"}));
        QVERIFY(CopyFolderFiles(c.pic + "/src", c.pic + "/dst", "*.*"));
        QCOMPARE(filesIn(c.pic + "/dst").size(), 4);
        // Never onto itself (the files would be emptied), never from a blank folder.
        QVERIFY(!CopyFolderFiles(c.pic + "/src", c.pic + "/src/../src", "*.*"));
        QCOMPARE(readAll(c.pic + "/src/A.JPG"), QByteArray("1"));
        QVERIFY(!CopyFolderFiles("  ", c.pic + "/dst", "*.*"));
        QVERIFY(!CopyFolderFiles(c.pic + "/src", "", "*.*"));
        // A file that cannot be written is named, the others still copied.
        QDir().mkpath(c.pic + "/dst2/b.jpg"); // a folder where the file should go
        QStringList failed;
        QVERIFY(CopyFolderFiles(c.pic + "/src", c.pic + "/dst2", "*.jpg", &failed));
        QCOMPARE(failed, QStringList{c.pic + "/src/b.jpg"});
        QCOMPARE(readAll(c.pic + "/dst2/A.JPG"), QByteArray("1"));
    }

    // Between two file systems the kernel cannot copy by itself and the bytes go through a buffer
    // of the copying thread: files larger than that buffer, on two threads at once, arrive whole.
    void copyFolderFilesAcrossFileSystems()
    {
        Clinic c;
        QTemporaryDir shm(QStringLiteral("/dev/shm/tarnix-copy-XXXXXX"));
        struct stat a{}, b{};
        if (!shm.isValid() || ::stat("/dev/shm", &a) != 0
            || ::stat(QFile::encodeName(c.pic).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("needs /dev/shm on a file system of its own");
        QByteArray big(5 * (1 << 20) / 2, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((unsigned(i) * 7919u) >> 5);
        writeFile(shm.path() + "/big.jpg", big);
        writeFile(shm.path() + "/small.jpg", "small");
        QDir().mkpath(c.pic + "/one");
        QDir().mkpath(c.pic + "/two");
        QFuture<bool> other = QtConcurrent::run([&] { return CopyFolderFiles(shm.path(), c.pic + "/two", "*.*"); });
        QVERIFY(CopyFolderFiles(shm.path(), c.pic + "/one", "*.*"));
        QVERIFY(other.result());
        for (const QString &folder : {c.pic + "/one", c.pic + "/two"}) {
            QCOMPARE(readAll(folder + "/big.jpg"), big);
            QCOMPARE(readAll(folder + "/small.jpg"), QByteArray("small"));
        }
    }

    void hotBackupHoldsTheCommittedState()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        sql::Database other;
        other.open(c.db.path(), DBPasswordBytes());
        other.execScript("BEGIN");
        other.execute("insert into PatientInfo (jcbh) values ('UNCOMMITTED')");
        other.execute("update PatientInfo set xm = 'changed' where jcbh = 'E1'");
        const BackupOutcome out = BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places());
        other.execScript("ROLLBACK");
        QVERIFY2(out.ok(), qPrintable(out.error));
        QVERIFY(c.db.isOpen()); // the live connection stays usable
        sql::Database copy;
        copy.open(c.bak, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        QCOMPARE(copy.select("select jcbh, xm from PatientInfo").rows,
                 (QList<QVariantList>{{"E1", QString("患者E1")}}));
    }

    // Examinations registered while backups run (another connection, pictures written before
    // the row): each backup file and its set are one state, every examination the file holds has
    // its folder with its picture in the set, and the set holds no other.
    void backupWhileRegisteringIsOneState()
    {
        Clinic c;
        const auto registerExam = [&c](sql::Database &db, int i) {
            const QString jcbh = QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0'));
            writeFile(c.pic + "/" + jcbh + "/1.jpg", jcbh.toLatin1());
            db.execute("insert into PatientInfo (jcbh,jcsj,picdir,VideoDir) values (?,'2024-03-05',?,?)",
                       {jcbh, c.pic + "/" + jcbh, c.video + "/" + jcbh});
        };
        for (int i = 0; i < 100; ++i)
            registerExam(c.db, i);
        std::atomic_bool stop{false};
        std::atomic_int registered{100};
        // A registration kept waiting past the busy timeout fails: the backup held the writers
        // off too long.
        QString writerError;
        std::thread writer([&] {
            try {
                sql::Database db;
                db.open(c.db.path(), DBPasswordBytes());
                while (!stop)
                    registerExam(db, registered++);
            } catch (const sql::SqlError &e) {
                writerError = e.message();
            }
        });
        QStringList problems;
        for (int round = 0; round < 4; ++round) {
            const QString set = c.folder.file(QStringLiteral("busy%1").arg(round));
            QDir().mkpath(set);
            const BackupOutcome out = BackupDatabase(c.db, set, set + "/DATA.dbbak", std::nullopt, c.places());
            if (!out.ok()) {
                problems << out.error;
                continue;
            }
            sql::Database copy;
            copy.open(set + "/DATA.dbbak", DBPasswordBytes(), sql::Database::Mode::ReadOnly);
            QStringList held;
            for (const QVariantList &row : copy.select("select jcbh from PatientInfo order by jcbh").rows)
                held << row.at(0).toString();
            QStringList folders = QDir(set).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            if (held != folders)
                problems << QStringLiteral("round %1: %2 rows, %3 folders").arg(round).arg(held.size()).arg(folders.size());
            for (const QString &jcbh : std::as_const(held))
                if (readAll(set + "/" + jcbh + "/1.jpg") != jcbh.toLatin1())
                    problems << jcbh;
        }
        stop = true;
        writer.join();
        QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(registered > 110); // registrations went on meanwhile
    }

    void failedBackupKeepsThePreviousOne()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        writeFile(c.pic + "/E1/1.jpg", "image");
        writeFile(c.bak, "previous good backup");
        QDir().mkpath(c.bak + ".part~/blocker"); // the temporary name cannot be written
        const BackupOutcome out = BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places());
        QVERIFY(!out.databaseWritten);
        QVERIFY(!out.ok());
        QVERIFY(!out.error.isEmpty());
        QCOMPARE(readAll(c.bak), QByteArray("previous good backup"));
        // The files copied while the snapshot was being taken are gone with it.
        QVERIFY(!QFileInfo::exists(c.set + "/E1"));
        // The live database and its copies are never a target.
        for (const QString &target : c.places().protectedFiles) {
            const QByteArray before = readAll(target);
            QVERIFY(!BackupDatabase(c.db, c.set, target, std::nullopt, c.places()).databaseWritten);
            QCOMPARE(readAll(target), before);
        }
    }

    void unusableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("plain sqlite") << "plain";
        QTest::newRow("wrong key") << "wrongkey";
        QTest::newRow("no PatientInfo") << "foreign";
        QTest::newRow("PatientInfo lacks a column") << "lacking";
        QTest::newRow("the live database") << "live";
        // They open with the key and hold examinations, yet would lock the clinic out.
        QTest::newRow("only PatientInfo") << "onlyPatientInfo";
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("no user who may log in") << "noLoginUser";
        // Opens, lists its rows and its users: only the check of every page finds the damage,
        // which the restored database would carry into the next start.
        QTest::newRow("one damaged page") << "damagedPage";
    }
    void unusableFilesAreRefused()
    {
        QFETCH(QString, kind);
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        QString file = c.set + "/bad.dbbak";
        auto makeDb = [&](const QByteArray &key, const QString &script) {
            sql::Database d;
            d.open(file, key, sql::Database::Mode::ReadWriteCreate);
            d.execScript(script);
        };
        if (kind == "garbage")
            writeFile(file, QByteArray(8192, 'x'));
        else if (kind == "plain")
            makeDb({}, "create table PatientInfo (sID integer, jcbh text)");
        else if (kind == "wrongkey")
            makeDb("not the key", "create table PatientInfo (sID integer, jcbh text)");
        else if (kind == "foreign")
            makeDb(DBPasswordBytes(), "create table Other (a text)");
        else if (kind == "lacking")
            makeDb(DBPasswordBytes(), "create table PatientInfo (sID integer, jcbh text, xm text, "
                                      "picdir text, VideoDir text, jcsj text)");
        else if (kind == "onlyPatientInfo")
            testing::WriteDamagedDatabase(file, testing::Damage::OnlyPatientInfo);
        else if (kind == "empty")
            testing::WriteDamagedDatabase(file, testing::Damage::Empty);
        else if (kind == "noLoginUser")
            testing::WriteDamagedDatabase(file, testing::Damage::NoLoginUser);
        else if (kind == "damagedPage")
            testing::WriteDamagedDatabase(file, testing::Damage::FlippedByteInLastPage);
        else
            file = c.db.path();

        const QString live = c.db.path();
        const QByteArray before = readAll(live);
        QVERIFY(!IsUsableBackupFile(file, nullptr, nullptr, true) || kind == "live");
        bool closed = false;
        const BackupOutcome whole = RestoreWholeDatabase(
            c.db, file, c.set + "/safety.dbbak", c.places(), [&] { closed = true; }, {});
        QVERIFY(!whole.databaseWritten);
        QVERIFY(!closed);
        QVERIFY(!QFile::exists(c.set + "/safety.dbbak"));
        QVERIFY(!QFile::exists(live + ".restore~"));
        const BackupOutcome ranged = RestoreDateRange(
            c.db, file, {QDate(2024, 1, 1), QDate(2024, 12, 31)}, c.places());
        QVERIFY(!ranged.databaseWritten);
        QCOMPARE(readAll(live), before);
        QVERIFY(c.db.isOpen());
        QCOMPARE(c.count(), 1);
    }

    void wholeRestoreBringsBackDatabaseAndFiles()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        c.addExam("OUT", "2024-03-05", c.folder.file("elsewhere/OUT"), "");
        // Another examination whose folder, outside the root too, has the same name.
        c.addExam("OUT2", "2024-03-05", c.folder.file("elsewhere2/OUT"), "");
        writeFile(c.pic + "/E1/a.jpg", "A");
        writeFile(c.video + "/E1/v.avi", "V");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        writeFile(c.set + "/OUT/o.jpg", "O");

        c.db.execute("delete from PatientInfo where jcbh = 'E1'");
        c.addExam("NEW", "2024-04-01", "", "");
        QDir(c.pic + "/E1").removeRecursively();
        QDir(c.video + "/E1").removeRecursively();

        const QString livePath = c.db.path();
        QStringList steps;
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, c.bak, c.set + "/safety.dbbak", c.places(),
            [&] { steps << "close"; c.db.close(); },
            [&] { steps << "reopen"; c.db.open(livePath, DBPasswordBytes()); });
        QVERIFY2(out.databaseWritten, qPrintable(out.error));
        QCOMPARE(steps, (QStringList{"close", "reopen"}));
        QVERIFY(c.db.isOpen());
        QCOMPARE(c.db.select("select jcbh, picdir from PatientInfo order by jcbh").rows,
                 (QList<QVariantList>{{"E1", c.pic + "/E1"}, {"OUT", c.pic + "/OUT"},
                                      {"OUT2", c.folder.file("elsewhere2/OUT")}}));
        QCOMPARE(readAll(c.pic + "/E1/a.jpg"), QByteArray("A"));
        QCOMPARE(readAll(c.video + "/E1/v.avi"), QByteArray("V"));
        // A folder outside the image root comes back into it under its own name, and its row
        // names it there; nothing is made outside. A second one of that name cannot join it: it
        // is named, and the restore is no success.
        QCOMPARE(readAll(c.pic + "/OUT/o.jpg"), QByteArray("O"));
        QCOMPARE(out.movedIntoRoots, 1);
        QCOMPARE(out.outsideRoot, QStringList{c.folder.file("elsewhere2/OUT")});
        QVERIFY(!out.ok());
        QVERIFY(!QFileInfo::exists(c.folder.file("elsewhere")));
        QVERIFY(!QFileInfo::exists(c.folder.file("elsewhere2")));
        // The database as it was before the restore is kept.
        sql::Database safety;
        safety.open(c.set + "/safety.dbbak", DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        QCOMPARE(safety.scalar("select count(*) from PatientInfo where jcbh = 'NEW'").toInt(), 1);
    }

    // The copy made beside the live file is proved again before it takes the live file's place:
    // a page spoiled on its way (a failing disk) leaves everything as it was.
    void wholeRestoreProvesItsCopyBeforeTheSwap()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        writeFile(c.pic + "/E1/a.jpg", "A");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        writeFile(c.pic + "/E1/a.jpg", "edited since");
        c.addExam("NEW", "2024-04-01", "", "");
        const QString livePath = c.db.path();
        const QByteArray before = readAll(livePath);
        bool spoiled = false;
        bool closed = false;
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, c.bak, c.set + "/safety.dbbak", c.places(), [&] { closed = true; }, {},
            [&](int, int, const QString &) {
                // The copy appears whole (it is written under another name first), at some
                // moment while the files are staged.
                if (spoiled || !QFile::exists(livePath + ".restore~"))
                    return;
                testing::FlipByteInLastPage(livePath + ".restore~");
                spoiled = true;
            });
        QVERIFY(spoiled);
        QVERIFY(!out.databaseWritten);
        QVERIFY(!closed);
        QCOMPARE(readAll(livePath), before);
        QCOMPARE(readAll(c.pic + "/E1/a.jpg"), QByteArray("edited since"));
        QCOMPARE(filesIn(c.pic + "/E1"), QStringList{"a.jpg"});
        QVERIFY(!QFile::exists(livePath + ".restore~"));
        QVERIFY(!QFile::exists(c.set + "/safety.dbbak"));
        QCOMPARE(c.count("jcbh = 'NEW'"), 1);
    }

    // A backup made before position marks existed: the restored copy gets the marks' table once
    // it is proved to hold the backup's bytes, and the backup itself is only read.
    void wholeRestoreOfAnOlderBackupMakesTheMarksTable()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        {
            sql::Database older;
            older.open(c.bak, DBPasswordBytes());
            older.execute("drop table PatientImagePos");
        }
        const QByteArray backupBytes = readAll(c.bak);
        const QString livePath = c.db.path();
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, c.bak, c.set + "/safety.dbbak", c.places(), [&] { c.db.close(); },
            [&] { c.db.open(livePath, DBPasswordBytes()); });
        QVERIFY2(out.ok(), qPrintable(out.error));
        QVERIFY(c.db.tableExists("PatientImagePos"));
        QCOMPARE(c.count("jcbh = 'E1'"), 1);
        QCOMPARE(readAll(c.bak), backupBytes);
    }

    // An examination number backed up for one patient, then deleted and given to another: the
    // whole restore brings the first patient back. The number's folders hold exactly the backed-up
    // files; the other patient's pictures are kept beside the safety copy, none overwritten or
    // left to show under the wrong patient. Restoring again over the same state keeps nothing.
    void wholeRestoreOverAReusedNumberLeavesTheFoldersExact()
    {
        Clinic c;
        const QString x = "20240305-000001";
        c.addExam(x, "2024-03-05", c.pic + "/" + x, c.video + "/" + x);
        writeFile(c.pic + "/" + x + "/img6.jpg", "甲 img6");
        writeFile(c.video + "/" + x + "/v1.avi", "甲 v1");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        // A set written by an older version may carry a cut-off write's temporary file: never
        // restored.
        writeFile(c.set + "/" + x + "/.img6.jpg.Ab12Cd~atomic-write", "half a picture");

        c.db.execute("delete from PatientInfo");
        QDir(c.pic + "/" + x).removeRecursively();
        QDir(c.video + "/" + x).removeRecursively();
        c.addExam(x, "2024-03-05", c.pic + "/" + x, c.video + "/" + x);
        writeFile(c.pic + "/" + x + "/img6.jpg", "乙 img6");
        writeFile(c.pic + "/" + x + "/img7.jpg", "乙 img7");
        writeFile(c.video + "/" + x + "/v2.avi", "乙 v2");

        const QString dbBack = c.folder.file("DBBack");
        QDir().mkpath(dbBack);
        const QString safety = dbBack + "/恢复前数据库_2024-03-06 09.00.00.dbbak";
        const QString livePath = c.db.path();
        const auto restore = [&](const QString &safetyCopy) {
            return RestoreWholeDatabase(
                c.db, c.bak, safetyCopy, c.places(), [&] { c.db.close(); },
                [&] { c.db.open(livePath, DBPasswordBytes()); });
        };
        const BackupOutcome out = restore(safety);
        QVERIFY2(out.ok(), qPrintable(out.error + out.failedFiles.join(',')));

        using Tree = QMap<QString, QByteArray>;
        QCOMPARE(testing::FileTree(c.pic + "/" + x), (Tree{{"img6.jpg", "甲 img6"}}));
        QCOMPARE(testing::FileTree(c.video + "/" + x), (Tree{{"img6.jpg", "甲 img6"}, {"v1.avi", "甲 v1"}}));
        const QString kept = KeptFilesFolder(safety);
        QCOMPARE(kept, dbBack + "/恢复前数据库_2024-03-06 09.00.00");
        QCOMPARE(out.keptAside, kept);
        QCOMPARE(out.keptAsideCount, 3);
        QCOMPARE(testing::FileTree(kept), (Tree{{"图像文件/" + x + "/img6.jpg", "乙 img6"},
                                                {"图像文件/" + x + "/img7.jpg", "乙 img7"},
                                                {"视频文件/" + x + "/v2.avi", "乙 v2"}}));
        // The safety copy holds the other patient's row: with the kept files, the restore can be
        // undone.
        QVERIFY(QFile::exists(safety));

        const QString again = dbBack + "/恢复前数据库_2024-03-06 10.00.00.dbbak";
        const BackupOutcome second = restore(again);
        QVERIFY(second.ok());
        QCOMPARE(second.keptAsideCount, 0);
        QVERIFY(second.keptAside.isEmpty());
        QVERIFY(!QFileInfo::exists(KeptFilesFolder(again)));
        QCOMPARE(testing::FileTree(c.pic + "/" + x), (Tree{{"img6.jpg", "甲 img6"}}));
    }

    // The check of a restore's source, stopped because the restore was cancelled, refuses
    // nothing: the backup is not called damaged.
    void aStoppedCheckRefusesNothing()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", "");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        std::atomic_bool stop{true};
        BackupOutcome stopped;
        QVERIFY(!backupwork::provedRestoreSource(c.bak, stopped, &stop));
        QVERIFY(!stopped.sourceRefused);
        QVERIFY(!stopped.sourceDamaged);
        stop = false;
        BackupOutcome checked;
        QVERIFY(backupwork::provedRestoreSource(c.bak, checked, &stop));
    }

    // A restore over a clinic's own folders, thousands of them, looked into by several threads:
    // every file it replaces or removes is kept, none is lost to a stretch left out.
    void wholeRestoreOverThousandsOfFoldersKeepsEveryFileItReplaces()
    {
        Clinic c;
        constexpr int Count = 2500;
        const auto name = [](int i) { return QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')); };
        {
            sql::Transaction tx(c.db);
            for (int i = 0; i < Count; ++i) {
                c.addExam(name(i), "2024-03-05", c.pic + "/" + name(i), "");
                writeFile(c.pic + "/" + name(i) + "/a.jpg", "backed up " + name(i).toUtf8());
            }
            tx.commit();
        }
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        for (int i = 0; i < Count; ++i) {
            writeFile(c.pic + "/" + name(i) + "/a.jpg", "today's " + name(i).toUtf8());
            if (i % 250 == 0)
                writeFile(c.pic + "/" + name(i) + "/extra.jpg", "extra " + name(i).toUtf8());
        }
        const QString safety = c.folder.file("DBBack/恢复前数据库_2024-03-06 09.00.00.dbbak");
        QDir().mkpath(QFileInfo(safety).absolutePath());
        const QString livePath = c.db.path();
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, c.bak, safety, c.places(), [&] { c.db.close(); }, [&] { c.db.open(livePath, DBPasswordBytes()); });
        QVERIFY2(out.ok(), qPrintable(out.error));
        QCOMPARE(out.keptAsideCount, Count + Count / 250);
        const QMap<QString, QByteArray> kept = testing::FileTree(KeptFilesFolder(safety));
        QCOMPARE(kept.size(), Count + Count / 250);
        for (int i = 0; i < Count; ++i) {
            QCOMPARE(readAll(c.pic + "/" + name(i) + "/a.jpg"), "backed up " + name(i).toUtf8());
            QCOMPARE(kept.value("图像文件/" + name(i) + "/a.jpg"), "today's " + name(i).toUtf8());
            QCOMPARE(QFileInfo::exists(c.pic + "/" + name(i) + "/extra.jpg"), false);
            if (i % 250 == 0)
                QCOMPARE(kept.value("图像文件/" + name(i) + "/extra.jpg"), "extra " + name(i).toUtf8());
        }
    }

    // Going back to the oldest safety copy: the restore that does so makes one more, and keeps
    // the one it went back to, with the files kept beside it.
    void wholeRestoreOfTheOldestSafetyCopyKeepsIt()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", "");
        writeFile(c.pic + "/E1/a.jpg", "A");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        const QString dbBack = c.folder.file("DBBack");
        QDir().mkpath(dbBack);
        const QString livePath = c.db.path();
        const auto restore = [&](const QString &from, int hour) {
            return RestoreWholeDatabase(
                c.db, from, dbBack + QStringLiteral("/恢复前数据库_2024-03-06 %1.00.00.dbbak").arg(hour),
                c.places(), [&] { c.db.close(); }, [&] { c.db.open(livePath, DBPasswordBytes()); });
        };
        for (int hour = 10; hour < 10 + KeptSafetyCopies; ++hour)
            QVERIFY(restore(c.bak, hour).databaseWritten);
        const QString oldest = SafetyCopiesNewestFirst(dbBack).constLast();
        writeFile(KeptFilesFolder(oldest) + "/图像文件/E1/kept.jpg", "kept");
        QVERIFY(restore(oldest, 20).databaseWritten);
        QVERIFY(QFile::exists(oldest));
        QCOMPARE(readAll(KeptFilesFolder(oldest) + "/图像文件/E1/kept.jpg"), QByteArray("kept"));
        QCOMPARE(SafetyCopiesNewestFirst(dbBack).size(), KeptSafetyCopies + 1);
    }

    // A restore puts an older database in place; the numbers the replaced one gave since stay
    // given (their reports and CDs are out there), whether their examinations are still there
    // or were deleted, and also where the replaced database kept no record of the serials.
    void wholeRestoreKeepsNumbersGivenSince_data()
    {
        QTest::addColumn<bool>("olderDatabase");
        QTest::newRow("registered and deleted since") << false;
        QTest::newRow("rows of an older build since") << true;
    }
    void wholeRestoreKeepsNumbersGivenSince()
    {
        QFETCH(bool, olderDatabase);
        Clinic c;
        sql::QueryCursor cursor;
        ExamRecords records(c.db, cursor);
        records.setToday([] { return QDate(2024, 3, 15); });
        records.setFolderRoots(c.pic, c.video);
        QString number;
        QCOMPARE(records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        if (olderDatabase) {
            c.db.execute("drop table ExamSerialIssued");
            c.addExam("20240315-000002", "2024-03-15", "", "");
            c.addExam("20240315-000003", "2024-03-15", "", "");
        } else {
            QCOMPARE(records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
            QCOMPARE(records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
            QVERIFY(records.DeleteExamRecord(number));
            QVERIFY(records.DeleteExamRecord(QStringLiteral("20240315-000002")));
        }
        records.CloseCurrent();

        const QString livePath = c.db.path();
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, c.bak, c.set + "/safety.dbbak", c.places(), [&] { c.db.close(); },
            [&] { c.db.open(livePath, DBPasswordBytes()); });
        QVERIFY2(out.databaseWritten, qPrintable(out.error));
        QCOMPARE(c.db.select("select jcbh from PatientInfo").rows,
                 (QList<QVariantList>{{"20240315-000001"}}));
        QCOMPARE(records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        QCOMPARE(number, QStringLiteral("20240315-000004"));
    }

    void rangeRestoreUpdatesAndAppendsWithTypes()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        c.addExam("E2", "2024-03-06", c.pic + "/E2", c.video + "/E2");
        c.addExam("LATE", "2024-05-01", "", "");
        c.db.execute("update PatientInfo set nl = 42, ysk = 12.5, sjk = NULL, py = NULL, ZT1 = '0', "
                     "YYRQ = '2024-03-01', YYSJ = '08:30', YYUserName = 'nurse', jcbh1 = '007' "
                     "where jcbh = 'E2'");
        c.db.execute("insert into PatientImageFlag (jcbh, PicName, PicFlag) values ('E2', 'a.jpg', '左侧')");
        c.db.execute("insert into PatientImagePos (jcbh, picname, posType, posX, posY, posSize, posColor, posImage) "
                     "values ('E2', 'a.jpg', '方形', 10, 20, 8, 255, 'm.bmp')");
        writeFile(c.pic + "/E2/a.jpg", "A");
        writeFile(c.video + "/E2/v.avi", "V");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());

        c.db.execute("update PatientInfo set xm = 'edited', bingqu = '三病区' where jcbh = 'E1'");
        c.db.execute("delete from PatientInfo where jcbh in ('E2', 'LATE')");
        c.db.execute("delete from PatientImageFlag");
        c.db.execute("insert into PatientImageFlag (jcbh, PicName, PicFlag) values ('E2', 'stale.jpg', 'x')");
        c.db.execute("delete from PatientImagePos");
        QDir(c.pic + "/E2").removeRecursively();
        QDir(c.video + "/E2").removeRecursively();
        const int e1Sid = c.db.scalar("select sID from PatientInfo where jcbh = 'E1'").toInt();

        const BackupOutcome out =
            RestoreDateRange(c.db, c.bak, {QDate(2024, 3, 5), QDate(2024, 3, 6)}, c.places());
        QVERIFY2(out.ok(), qPrintable(out.error + BackupProblemsText(out)));
        // E1 overwritten in place; its live-only columns keep their values. E2 appended.
        QCOMPARE(c.db.select("select sID, xm, bingqu from PatientInfo where jcbh = 'E1'").rows,
                 (QList<QVariantList>{{e1Sid, QString("患者E1"), QString("三病区")}}));
        QCOMPARE(c.count("jcbh = 'LATE'"), 0);
        const sql::ResultSet e2 = c.db.select(
            "select typeof(nl), nl, typeof(ysk), ysk, typeof(sjk), typeof(py), typeof(jcbh1), jcbh1, "
            "ZT1, YYRQ, YYSJ, YYUserName from PatientInfo where jcbh = 'E2'");
        QCOMPARE(e2.rows,
                 (QList<QVariantList>{{"integer", 42, "real", 12.5, "null", "null", "text", "007",
                                       "0", "2024-03-01", "08:30", "nurse"}}));
        QCOMPARE(c.db.select("select PicName, PicFlag from PatientImageFlag").rows,
                 (QList<QVariantList>{{"a.jpg", QString("左侧")}}));
        QCOMPARE(c.db.select("select posX, posY, posColor, posImage from PatientImagePos where jcbh = 'E2'").rows,
                 (QList<QVariantList>{{10, 20, 255, "m.bmp"}}));
        QCOMPARE(readAll(c.pic + "/E2/a.jpg"), QByteArray("A"));
        QCOMPARE(readAll(c.video + "/E2/v.avi"), QByteArray("V")); // the video folder is made
    }

    // 甲's examination is backed up and deleted; its number (or its folder) then goes to 乙. The
    // range restore must neither overwrite 乙's row nor put 甲's images beside 乙's; the other
    // examination of the day still comes back.
    void rangeRestoreNeverMixesTwoPatients_data()
    {
        QTest::addColumn<QString>("secondNumber"); // 乙's number
        QTest::newRow("number handed on") << QStringLiteral("20240101-000005");
        QTest::newRow("folder named by another number") << QStringLiteral("20240101-000009");
    }
    void rangeRestoreNeverMixesTwoPatients()
    {
        QFETCH(QString, secondNumber);
        Clinic c;
        const QString n = QStringLiteral("20240101-000005");
        const QString folder = c.pic + "/" + n;
        auto insert = [&](const QString &jcbh, const QString &xm, const QString &sysDate, const QString &pic) {
            c.db.execute("insert into PatientInfo (jcbh,xm,jcsj,sysDate,picdir,VideoDir) values (?,?,?,?,?,?)",
                         {jcbh, xm, "2024-01-01", sysDate, pic, c.video + "/" + jcbh});
        };
        insert(n, "甲", "2024-01-01 08:00:00", folder);
        insert("20240101-000006", "丙", "2024-01-01 08:30:00", c.pic + "/20240101-000006");
        writeFile(folder + "/a1.jpg", "甲1");
        writeFile(folder + "/a2.jpg", "甲2");
        writeFile(c.pic + "/20240101-000006/c.jpg", "丙");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());

        c.db.execute("delete from PatientInfo");
        QDir(c.pic).removeRecursively();
        insert(secondNumber, "乙", "2024-01-02 09:00:00", folder);
        for (const char *name : {"b1.jpg", "b2.jpg", "b3.jpg"})
            writeFile(folder + "/" + name, "乙");

        const BackupOutcome out =
            RestoreDateRange(c.db, c.bak, {QDate(2024, 1, 1), QDate(2024, 1, 1)}, c.places());
        QVERIFY2(out.databaseWritten, qPrintable(out.error));
        QCOMPARE(out.skipped, QStringList{n + " 甲"});
        QVERIFY(!out.ok());
        QVERIFY(BackupProblemsText(out).contains(n + " 甲"));
        QCOMPARE(c.db.select("select jcbh, xm from PatientInfo where xm <> '丙' order by jcbh").rows,
                 (QList<QVariantList>{{secondNumber, QString("乙")}}));
        QCOMPARE(filesIn(folder), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg"}));
        // The other examination of the day is back, whole.
        QCOMPARE(c.count("jcbh = '20240101-000006' and xm = '丙'"), 1);
        QCOMPARE(readAll(c.pic + "/20240101-000006/c.jpg"), QByteArray("丙"));
    }

    // An examination that is still there gets its restored columns back and keeps what the
    // restore does not name: its booking columns, image names and marks, as they are now.
    void rangeRestoreOverAnExaminationStillThereKeepsItsOtherData()
    {
        Clinic c;
        c.addExam("E1", "2024-03-05", c.pic + "/E1", c.video + "/E1");
        c.db.execute("insert into PatientImageFlag (jcbh, PicName, PicFlag) values ('E1', 'a.jpg', '旧名')");
        writeFile(c.pic + "/E1/a.jpg", "A");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());

        c.db.execute("update PatientInfo set xm = 'typed later', YYRQ = '2024-03-09', YYSJ = '10:00', "
                     "YYUserName = 'nurse', ZT1 = '1', LastYueJing = '2024-02-20' where jcbh = 'E1'");
        c.db.execute("update PatientImageFlag set PicFlag = '新名' where jcbh = 'E1'");
        c.db.execute("insert into PatientImagePos (jcbh, picname, posType, posX, posY, posSize, posColor, posImage) "
                     "values ('E1', 'a.jpg', '方形', 1, 2, 3, 4, 'm.bmp')");

        const BackupOutcome out =
            RestoreDateRange(c.db, c.bak, {QDate(2024, 3, 5), QDate(2024, 3, 5)}, c.places());
        QVERIFY2(out.ok(), qPrintable(out.error + BackupProblemsText(out)));
        QCOMPARE(c.db.select("select xm, YYRQ, YYSJ, YYUserName, ZT1, LastYueJing from PatientInfo").rows,
                 (QList<QVariantList>{{QString("患者E1"), "2024-03-09", "10:00", "nurse", "1", "2024-02-20"}}));
        QCOMPARE(c.db.select("select PicFlag from PatientImageFlag").rows,
                 (QList<QVariantList>{{QString("新名")}}));
        QCOMPARE(c.db.scalar("select count(*) from PatientImagePos").toInt(), 1);
    }

    void rangeRestoreRollsBackOnError()
    {
        Clinic c;
        c.addExam("A1", "2024-03-05", "", "");
        c.addExam("B2", "2024-03-05", "", "");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        c.db.execute("update PatientInfo set xm = 'live' where jcbh = 'A1'");
        c.db.execute("delete from PatientInfo where jcbh = 'B2'");
        c.db.execScript("create trigger refuse before insert on PatientInfo when new.jcbh = 'B2' "
                        "begin select raise(abort, 'refused'); end;");
        const BackupOutcome out =
            RestoreDateRange(c.db, c.bak, {QDate(2024, 3, 5), QDate(2024, 3, 5)}, c.places());
        QVERIFY(!out.databaseWritten);
        QVERIFY(!c.db.inTransaction());
        QCOMPARE(c.db.scalar("select xm from PatientInfo where jcbh = 'A1'").toString(), QString("live"));
    }

    void ranges_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one day") << QDate(2024, 3, 5) << QDate(2024, 3, 5) << true;
        QTest::newRow("start = end + 1") << QDate(2024, 3, 6) << QDate(2024, 3, 5) << false;
        QTest::newRow("start after end") << QDate(2024, 3, 9) << QDate(2024, 3, 5) << false;
        QTest::newRow("over a year end") << QDate(2023, 12, 31) << QDate(2024, 1, 1) << true;
    }
    void ranges()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, valid);
        QCOMPARE(IsValidBackupRange({start, end}), valid);
        Clinic c;
        c.addExam("E1", "2024-03-05", "", "");
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        QCOMPARE(BackupDatabase(c.db, c.set, c.set + "/r.dbbak", BackupDateRange{start, end}, c.places()).ok(),
                 valid);
        QCOMPARE(RestoreDateRange(c.db, c.bak, {start, end}, c.places()).databaseWritten, valid);
    }

    void weeklyDue_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<bool>("due");
        // 2024-03-04 is a Monday.
        QTest::newRow("set minute, start") << QDateTime({2024, 3, 4}, {13, 30, 0}) << 1 << true;
        QTest::newRow("set minute, end") << QDateTime({2024, 3, 4}, {13, 30, 59}) << 1 << true;
        QTest::newRow("minute before") << QDateTime({2024, 3, 4}, {13, 29, 59}) << 1 << false;
        QTest::newRow("minute after") << QDateTime({2024, 3, 4}, {13, 31, 0}) << 1 << false;
        QTest::newRow("same hour other minute") << QDateTime({2024, 3, 4}, {13, 3, 0}) << 1 << false;
        QTest::newRow("other weekday") << QDateTime({2024, 3, 5}, {13, 30, 0}) << 1 << false;
        QTest::newRow("Sunday is 7") << QDateTime({2024, 3, 10}, {13, 30, 10}) << 7 << true;
        QTest::newRow("day 0 is off") << QDateTime({2024, 3, 10}, {13, 30, 10}) << 0 << false;
        QTest::newRow("day 8 is off") << QDateTime({2024, 3, 4}, {13, 30, 10}) << 8 << false;
    }
    void weeklyDue()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, weekday);
        QFETCH(bool, due);
        QCOMPARE(WeeklyBackupDue(now, weekday, QTime(13, 30)), due);
    }

    void lastPathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::newRow("unix") << "/data/pic/20240305-000001" << "20240305-000001";
        QTest::newRow("trailing separator") << "/data/pic/" << "";
        QTest::newRow("empty") << "  " << "";
    }
    void lastPathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, last);
        QCOMPARE(LastPathComponent(path), last);
    }

    // The lanes that copy side by side, fed while they work (as the backup feeds them while it
    // lists): every examination once, those of one folder in their order and never two at once,
    // the progress counting up without a gap.
    void lanesKeepEachFolderToOneThreadInItsOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("folders"); // examination i goes into folder i % folders
        QTest::newRow("every folder once") << 2000 << 2000;
        QTest::newRow("seven folders, each spread over the listing") << 2000 << 7;
        QTest::newRow("one folder for all") << 700 << 1;
    }
    void lanesKeepEachFolderToOneThreadInItsOrder()
    {
        QFETCH(int, count);
        QFETCH(int, folders);
        std::mutex lock;
        std::map<int, QList<int>> order; // folder -> examinations in the order worked on
        std::vector<std::atomic_int> inFolder(static_cast<size_t>(folders));
        std::atomic_bool overlapped{false};
        QList<int> positions;
        backupwork::Lanes<int> lanes(4, [&](int position, int total, const QString &) {
            QCOMPARE(total, count);
            positions << position;
        }, nullptr);
        lanes.start(
            count, [](int, int) { return QString(); },
            [&](int i, int &done) {
                std::atomic_int &busy = inFolder[size_t(i % folders)];
                if (busy.fetch_add(1) != 0)
                    overlapped = true;
                if (i % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                {
                    std::lock_guard guard(lock);
                    order[i % folders] << i;
                }
                ++done;
                busy.fetch_sub(1);
            });
        for (int i = 0; i < count; ++i) {
            lanes.add(QString::number(i % folders));
            if (i % 500 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the lanes run dry
        }
        lanes.finish();
        QVERIFY(!overlapped);
        int worked = 0;
        for (int done : lanes.records())
            worked += done;
        QCOMPARE(worked, count);
        for (const auto &[folder, examinations] : order) {
            QList<int> expected;
            for (int i = folder; i < count; i += folders)
                expected << i;
            QCOMPARE(examinations, expected);
        }
        QCOMPARE(positions.size(), count);
        for (int p = 0; p < count; ++p)
            QCOMPARE(positions.at(p), p + 1);
    }
};

QTEST_MAIN(TestBackupSets)
#include "tst_backup_sets.moc"
