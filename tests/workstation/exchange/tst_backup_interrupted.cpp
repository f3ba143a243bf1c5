// Backups and restores stopped half-way: cancelled by the user between two examinations, or the
// process killed at each step. Either way the live database stays sound, and once the next start
// has followed the work's notes, everything is as before the work or as after it, never between,
// with no temporary file left anywhere.

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/FileTree.h"
#include "workstation/exchange/BackupLeftovers.h"
#include "workstation/exchange/DatabaseBackup.h"
#include "workstation/exchange/RangeRestore.h"
#include "workstation/exchange/WholeRestore.h"
#include "workstation/exchange/TemplateBackup.h"
#include "platform/archive/FlatArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

namespace {

enum class Work { Backup, WholeRestore, RangeRestore };

using testing::FileTree;
using testing::ReadBytes;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(testing::WriteBytes(path, bytes));
}

QStringList examNumbers(sql::Database &db)
{
    QStringList numbers;
    for (const QVariantList &row : db.select(QStringLiteral("select jcbh from PatientInfo order by jcbh")).rows)
        numbers << row.at(0).toString();
    return numbers;
}

// A clinic with three examinations backed up; then one is deleted (rows and files), one gets a
// new image and a new examination is registered. The two states to end in are known exactly.
struct Clinic : testing::BlankDbFixture
{
    QString pic = folder.file(QStringLiteral("pic"));
    QString video = folder.file(QStringLiteral("video"));
    QString set = folder.file(QStringLiteral("set"));
    QString bak = folder.file(QStringLiteral("set/DATA.dbbak"));
    QString set2 = folder.file(QStringLiteral("set2")); // where the second backup goes
    QString notes = folder.file(QStringLiteral("DATA"));
    QString safety = folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-09 10.00.00.dbbak"));

    Clinic()
    {
        QDir().mkpath(folder.file(QStringLiteral("DBBack")));
        QDir().mkpath(set2);
        QDir().mkpath(set);
        for (int e = 1; e <= 3; ++e) {
            const QString jcbh = QStringLiteral("20240305-00000%1").arg(e);
            db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,jcsj,picdir,VideoDir) values (?,?,?,?,?)"),
                       {jcbh, QStringLiteral("患者%1").arg(e), QStringLiteral("2024-03-05"), pic + u'/' + jcbh,
                        video + u'/' + jcbh});
            for (int i = 1; i <= 3; ++i)
                writeFile(pic + u'/' + jcbh + QStringLiteral("/%1.jpg").arg(i), jcbh.toUtf8() + "-backup");
            writeFile(video + u'/' + jcbh + QStringLiteral("/v.avi"), jcbh.toUtf8() + "-video");
        }
    }

    BackupPlaces places() const
    {
        return {{db.path(), folder.file(QStringLiteral("DATA/DBAutoBak.Bak"))}, pic, video, notes};
    }

    void changeAfterTheBackup()
    {
        db.execute(QStringLiteral("delete from PatientInfo where jcbh = '20240305-000002'"));
        QDir(pic + QStringLiteral("/20240305-000002")).removeRecursively();
        QDir(video + QStringLiteral("/20240305-000002")).removeRecursively();
        writeFile(pic + QStringLiteral("/20240305-000001/1.jpg"), "edited after the backup");
        db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,jcsj,picdir,VideoDir) values "
                                  "('20240306-000001','新患者','2024-03-06',?,?)"),
                   {pic + QStringLiteral("/20240306-000001"), video + QStringLiteral("/20240306-000001")});
        writeFile(pic + QStringLiteral("/20240306-000001/n.jpg"), "new");
    }

    struct State
    {
        QStringList numbers;
        QMap<QString, QByteArray> pic, video;
        bool operator==(const State &) const = default;
    };
    State state()
    {
        return {examNumbers(db), FileTree(pic), FileTree(video)};
    }

    BackupOutcome run(Work work, const BackupProgress &progress, const BackupCancel *cancel,
                      const std::function<void()> &atSwap = {})
    {
        switch (work) {
        case Work::Backup:
            return BackupDatabase(db, set2, set2 + QStringLiteral("/DATA.dbbak"), std::nullopt, places(),
                                  progress, cancel);
        case Work::WholeRestore: {
            const QString path = db.path();
            return RestoreWholeDatabase(
                db, bak, safety, places(),
                [&] {
                    db.close();
                    if (atSwap)
                        atSwap();
                },
                [&] { db.open(path, DBPasswordBytes()); }, progress, cancel);
        }
        case Work::RangeRestore:
            return RestoreDateRange(db, bak, {QDate(2024, 3, 5), QDate(2024, 3, 5)}, places(), progress,
                                    cancel);
        }
        return {};
    }

    // No temporary name of the work is left anywhere in the application folder.
    QStringList leftovers() const
    {
        QStringList found;
        QDirIterator it(folder.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("~")) || path.endsWith(QLatin1String("~-journal")))
                found << path;
        }
        return found;
    }
};

} // namespace

Q_DECLARE_METATYPE(Work)

class TestBackupInterrupted : public QObject
{
    Q_OBJECT

private slots:
    void cancelledWorkChangesNothing_data()
    {
        QTest::addColumn<Work>("work");
        QTest::newRow("backup") << Work::Backup;
        QTest::newRow("whole restore") << Work::WholeRestore;
        QTest::newRow("range restore") << Work::RangeRestore;
    }
    void cancelledWorkChangesNothing()
    {
        QFETCH(Work, work);
        Clinic c;
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        c.changeAfterTheBackup();
        const Clinic::State before = c.state();
        const QMap<QString, QByteArray> setBefore = FileTree(c.set);
        const QByteArray databaseBefore = ReadBytes(c.db.path());

        BackupCancel cancel{false};
        std::atomic_int examinations{0};
        const BackupOutcome out = c.run(work, [&](int position, int, const QString &) {
            if (position > 0)
                ++examinations;
            if (position == 2)
                cancel = true; // the user closes the window while the second one is copied
        }, &cancel);

        QVERIFY(out.cancelled);
        QVERIFY(!out.databaseWritten);
        QVERIFY(examinations >= 2); // the work had begun to copy
        QVERIFY(c.db.isOpen());
        QCOMPARE(ReadBytes(c.db.path()), databaseBefore);
        QVERIFY(c.state() == before);
        QCOMPARE(FileTree(c.set), setBefore);
        QCOMPARE(QDir(c.set2).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(c.leftovers(), QStringList());
        QVERIFY(!QFile::exists(c.safety));
    }

    // The process dies at a step of the work; the next start follows the notes.
    void killedWorkEndsWholeOrNotAtAll_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<int>("dieAt"); // the progress position to die at; -1: at the swap
        QTest::addColumn<bool>("changed"); // whether the work counts as done
        QTest::newRow("backup, first examination") << Work::Backup << 1 << false;
        QTest::newRow("backup, last examination") << Work::Backup << 3 << false;
        QTest::newRow("whole restore, copying the database") << Work::WholeRestore << 0 << false;
        QTest::newRow("whole restore, second examination") << Work::WholeRestore << 2 << false;
        QTest::newRow("whole restore, at the swap") << Work::WholeRestore << -1 << false;
        QTest::newRow("whole restore, moving the files in") << Work::WholeRestore << 99 << true;
        QTest::newRow("range restore, first examination") << Work::RangeRestore << 1 << false;
        // Right after the commit, before the note says so.
        QTest::newRow("range restore, between its commit and its note") << Work::RangeRestore << 99 << true;
    }
    void killedWorkEndsWholeOrNotAtAll()
    {
        QFETCH(Work, work);
        QFETCH(int, dieAt);
        QFETCH(bool, changed);
        Clinic c;
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        const Clinic::State backedUp = c.state();
        c.changeAfterTheBackup();
        const Clinic::State before = c.state();
        const QMap<QString, QByteArray> setBefore = FileTree(c.set);
        const QString path = c.db.path();
        c.db.close();

        QVERIFY(testing::DiesOnItsWay([&] {
            c.db.open(path, DBPasswordBytes());
            c.run(work,
                  [&](int position, int, const QString &text) {
                      // 99: the report that comes once the database change is made.
                      const bool finishing = text.startsWith(QStringLiteral("正在完成"));
                      if (dieAt == 99 ? finishing : position == dieAt && !finishing)
                          _exit(0);
                  },
                  nullptr, [&] {
                      if (dieAt == -1)
                          _exit(0);
                  });
        }));

        // The live database is sound, whatever step it died at.
        QVERIFY(DatabaseFileFitness(path, DatabaseUse::Workstation, true).usable());
        c.db.open(path, DBPasswordBytes());
        QVERIFY(ClearBackupLeftovers(c.notes, c.db) >= 1);
        QCOMPARE(c.leftovers(), QStringList());
        if (work == Work::Backup) {
            QVERIFY(!QFile::exists(c.set2 + QStringLiteral("/DATA.dbbak")));
            QVERIFY(c.state() == before);
            return;
        }
        QCOMPARE(FileTree(c.set), setBefore);
        if (!changed) {
            QVERIFY(c.state() == before);
            return;
        }
        const Clinic::State after = c.state();
        if (work == Work::WholeRestore) {
            // The backup's examinations and files; what was added since stays as it is.
            QCOMPARE(after.numbers, backedUp.numbers);
            for (auto it = backedUp.pic.cbegin(); it != backedUp.pic.cend(); ++it)
                QCOMPARE(after.pic.value(it.key()), it.value());
            QCOMPARE(after.pic.value(QStringLiteral("20240306-000001/n.jpg")), QByteArray("new"));
            // The picture the restore replaced is kept beside the safety copy, also when the start
            // finished the work.
            QCOMPARE(ReadBytes(KeptFilesFolder(c.safety) + QStringLiteral("/图像文件/20240305-000001/1.jpg")),
                     QByteArray("edited after the backup"));
        } else {
            // Every examination still there has the backup's pictures with the backup's rows
            // (died before the note said the change was made: the database says it).
            for (auto it = backedUp.pic.cbegin(); it != backedUp.pic.cend(); ++it)
                QCOMPARE(after.pic.value(it.key()), it.value());
            // The deleted examination is back with its files.
            QCOMPARE(after.numbers, backedUp.numbers + QStringList{QStringLiteral("20240306-000001")});
            QCOMPARE(after.pic.value(QStringLiteral("20240305-000002/3.jpg")), QByteArray("20240305-000002-backup"));
            QCOMPARE(after.video.value(QStringLiteral("20240305-000002/v.avi")), QByteArray("20240305-000002-video"));
        }
    }

    // The process dies while the whole restore writes into its copy of the backup beside the live
    // file, which leaves that copy's journal. Whether a start follows the notes first or not, the
    // next whole restore, of another sound backup, is not spoiled by it, and no journal stays.
    void killedWhileWritingItsCopyTheNextRestoreStillWorks_data()
    {
        QTest::addColumn<bool>("startFirst");
        QTest::newRow("the start clears it") << true;
        QTest::newRow("the next restore clears it") << false;
    }
    void killedWhileWritingItsCopyTheNextRestoreStillWorks()
    {
        QFETCH(bool, startFirst);
        Clinic c;
        QVERIFY(BackupDatabase(c.db, c.set, c.bak, std::nullopt, c.places()).ok());
        c.changeAfterTheBackup();
        const QString second = c.set2 + QStringLiteral("/DATA.dbbak");
        QVERIFY(BackupDatabase(c.db, c.set2, second, std::nullopt, c.places()).ok());
        const QStringList secondNumbers = examNumbers(c.db);
        const QString path = c.db.path();
        const QString copy = path + QStringLiteral(".restore~");
        c.db.close();

        QVERIFY(testing::DiesOnItsWay([&] {
            c.db.open(path, DBPasswordBytes());
            c.run(Work::WholeRestore, {}, nullptr, [&] {
                // The restore's next step writes into its copy: the process dies in the middle,
                // once pages of the copy were written over (a small cache spills them early).
                sql::Database staged;
                staged.open(copy, DBPasswordBytes());
                staged.execScript(QStringLiteral("PRAGMA cache_size=4; BEGIN; UPDATE PatientInfo SET xm = xm || '.'; "
                                                 "CREATE TABLE spill (b); INSERT INTO spill VALUES (randomblob(400000));"));
                _exit(0);
            });
        }));
        QVERIFY(QFile::exists(copy + QStringLiteral("-journal")));

        c.db.open(path, DBPasswordBytes());
        if (startFirst) {
            QVERIFY(ClearBackupLeftovers(c.notes, c.db) >= 1);
            QCOMPARE(c.leftovers(), QStringList());
        } else {
            // No note to follow (it could not be written, or was lost): the restore copes alone.
            const QDir notes(c.notes);
            for (const QString &note : notes.entryList({QStringLiteral(".exchange-work-*")}, QDir::Files | QDir::Hidden))
                QVERIFY(QFile::remove(notes.filePath(note)));
        }
        const BackupOutcome out = RestoreWholeDatabase(
            c.db, second, c.safety, c.places(), [&] { c.db.close(); }, [&] { c.db.open(path, DBPasswordBytes()); });
        QVERIFY2(out.ok(), qPrintable(out.error));
        QCOMPARE(examNumbers(c.db), secondNumbers);
        QVERIFY(DatabaseFileFitness(path, DatabaseUse::Workstation, true).usable());
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!QFile::exists(copy + QStringLiteral("-journal")));
        if (startFirst)
            QCOMPARE(c.leftovers(), QStringList());
    }

    // A template restore cut short at any step, by an error or by the process dying there, leaves
    // the folder with the old templates or the new ones, never a mixture, and no staging folder
    // once the next start has looked.
    void templateRestoreIsAllOrNothing_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("crash");
        for (const bool crash : {false, true}) {
            const char *how = crash ? "process dies" : "error";
            QTest::addRow("%s after extracting", how) << int(TemplateRestoreStep::Extracted) << crash;
            QTest::addRow("%s once staged", how) << int(TemplateRestoreStep::Staged) << crash;
            QTest::addRow("%s after the swap", how) << int(TemplateRestoreStep::Swapped) << crash;
        }
    }
    void templateRestoreIsAllOrNothing()
    {
        QFETCH(int, step);
        QFETCH(bool, crash);
        testing::TestAppFolder folder;
        const QString repMod = folder.file(QStringLiteral("RepMod"));
        writeFile(repMod + QStringLiteral("/A4-1.frf"), "backup one");
        writeFile(repMod + QStringLiteral("/A4-2.frf"), "backup one");
        const QString archive = folder.file(QStringLiteral("one.PMBak"));
        QVERIFY(BackupTemplates(repMod, archive).ok());
        writeFile(repMod + QStringLiteral("/A4-1.frf"), "changed since");
        writeFile(repMod + QStringLiteral("/16K-1.frf"), "only here");
        QDir().mkpath(repMod + QStringLiteral("/own"));
        writeFile(repMod + QStringLiteral("/own/x.frf"), "kept in a subfolder");
        const QMap<QString, QByteArray> before = FileTree(repMod);
        QMap<QString, QByteArray> restored = before;
        restored.insert(QStringLiteral("A4-1.frf"), "backup one");
        const auto cut = TemplateRestoreStep(step);

        if (crash) {
            QVERIFY(testing::DiesOnItsWay([&] {
                RestoreTemplates(archive, repMod, {}, [cut](TemplateRestoreStep s) {
                    if (s == cut)
                        _exit(0);
                });
            }));
        } else {
            try {
                RestoreTemplates(archive, repMod, {}, [cut](TemplateRestoreStep s) {
                    if (s == cut)
                        throw std::runtime_error("cut short");
                });
                QFAIL("the restore went on");
            } catch (const std::runtime_error &) {
            }
        }
        const QMap<QString, QByteArray> now = FileTree(repMod);
        const bool swapped = cut == TemplateRestoreStep::Swapped;
        QCOMPARE(now, swapped ? restored : before);

        ClearTemplateRestoreLeftovers(repMod);
        QCOMPARE(FileTree(repMod), swapped ? restored : before);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral(".RepMod*")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_MAIN(TestBackupInterrupted)
#include "tst_backup_interrupted.moc"
