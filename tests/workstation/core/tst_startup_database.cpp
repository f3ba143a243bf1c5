#include "common/BlankDatabase.h"
#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/ExamSerials.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/system/InputMethodService.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/ProgramObjects.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/StartupDatabase.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UUserMgr.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QToolButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(testing::Damage)

namespace {

class FakeInputMethods final : public sys::InputMethodService
{
public:
    QStringList installed() override { return {}; }
    QString defaultMethod() override { return {}; }
    void activate(const QString &) override {}
};

QString storedSetting(const QString &path, const QString &name)
{
    sql::Database db;
    db.open(path, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
    return db.scalar(QStringLiteral("SELECT ParamValue FROM SysParam WHERE ParamName = ?"), {name}).toString();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start of the workstation as the program block runs it, on a fresh application folder.
struct Start
{
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    FakeInputMethods ime;
    QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
    QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
    std::unique_ptr<MainDatabaseStart> database;
    ProgramObjects objects;

    Start() { Services().inputMethods = &ime; }
    void run()
    {
        database = std::make_unique<MainDatabaseStart>(db, copy);
        database->begin();
        objects.createBeforeLogin(*database);
    }
    // As a start on a large file whose check of every page is still running: the check gives
    // its verdict only once the test releases it (or after a minute, so that nothing hangs).
    QSemaphore checkHeld;
    void runWithCheckHeld()
    {
        database = std::make_unique<MainDatabaseStart>(db, copy, 0, [this](const QString &path) {
            checkHeld.tryAcquire(1, 60000);
            return DatabaseFileFitness(path, DatabaseUse::Workstation, true).reason;
        });
        database->begin();
        objects.createBeforeLogin(*database);
    }
    // A main database that opens with the key and reads its users, so that only the check of
    // every page finds its damage, beside a sound automatic copy; the two files' bytes as written.
    std::pair<QByteArray, QByteArray> damagedBesideASoundCopy()
    {
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        testing::WriteDamagedDatabase(db, testing::Damage::FlippedByteInLastPage);
        testing::WriteFilledDatabase(copy);
        return {readAll(db), readAll(copy)};
    }
    // A clinic's file in place: a first start has stored what a new file lacks.
    void clinicFileUsedOnce()
    {
        QByteArray used;
        {
            Start first;
            QDir().mkpath(first.folder.file(QStringLiteral("DATA")));
            testing::WriteFilledDatabase(first.db);
            first.run();
            first.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
            first.objects.dmMain->ADOConMain.close();
            used = readAll(first.db);
        }
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        QFile f(db);
        if (f.open(QIODevice::WriteOnly))
            f.write(used);
    }
    // Pressed at once: the login has to wait for the database where it needs the users.
    void logIn(const QString &name, const QString &password)
    {
        objects.frmLogin->scmbUserName->setEditText(name);
        objects.frmLogin->sEdtPWD->setText(password);
        objects.frmLogin->btnOK->click();
    }
    // A test drives the windows without the program's loop: an end asked for meanwhile has no
    // loop to end but would keep every later loop from running. The program's loop clears it.
    static void clearEnd()
    {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // Ends the program's loop with 3 if it still runs after 20 s, so that a hung start fails
    // instead of hanging. The timer goes with this start: left to a later test, it would end
    // that test's waits for the database.
    void endLoopAfter20s()
    {
        QTimer::singleShot(20000, database.get(), [] { QCoreApplication::exit(3); });
    }
};

// The longest time the window's thread went without running its events while it lives.
struct StallMeter
{
    QTimer tick;
    QElapsedTimer since;
    qint64 longest = 0;
    StallMeter()
    {
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longest = std::max(longest, since.restart());
        });
        since.start();
        tick.start();
    }
    // Up to now: a wait still going on counts too.
    qint64 longestNow() const { return std::max(longest, since.elapsed()); }
};

// The notice standing over the windows, if any: its text.
QString noticeShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("DatabaseWaitNotice") && w->isVisible())
            if (auto *text = w->findChild<QLabel *>(QStringLiteral("lbText")))
                return text->text();
    return {};
}

} // namespace

class TestStartupDatabase : public QObject
{
    Q_OBJECT

private slots:
    void theMainWindowIsBuiltAtTheLogin()
    {
        Start s;
        s.folder.createBlankDatabase();
        s.run();
        QVERIFY(s.objects.frmLogin);
        QVERIFY(!s.objects.frmMain);
        QVERIFY(!FrmMain);

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QVERIFY(s.database->ready());
        QVERIFY(s.objects.dmMain->ADOConMain.isOpen());
        QVERIFY(s.services.messages.shown.isEmpty());
        QCOMPARE(s.objects.frmLogin->scmbUserName->itemText(0), QStringLiteral("admin"));
        QVERIFY(s.objects.frmMain && s.objects.frmUserMgr && s.objects.frmDictSetupNew);
        QVERIFY(s.objects.frmLogin->isHidden());
        QVERIFY(s.objects.frmMain->isVisible());
        QCOMPARE(s.objects.frmMain->FCurrentUserName, QStringLiteral("admin"));
        // The settings store came with the connection: the login's choice is stored.
        QVERIFY(s.objects.dmMain->settings.isOpen());
        QVERIFY(WriteSysParam(QStringLiteral("FavorIME"), QStringLiteral("五笔")));
    }

    void aDamagedDatabaseIsReportedBeforeAnybodyWorksOnIt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("restore") << int(ui::Yes);
        QTest::newRow("decline") << int(ui::No);
    }
    void aDamagedDatabaseIsReportedBeforeAnybodyWorksOnIt()
    {
        QFETCH(int, answer);
        Start s;
        const auto files = s.damagedBesideASoundCopy();
        const QByteArray &damaged = files.first, &copy = files.second;
        s.services.messages.answers.enqueue(answer);
        s.run();
        QSignalSpy ended(s.objects.frmLogin.get(), &TFrmLogin::closedByUser);

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QCOMPARE(s.services.messages.shown.size(), 1);
        QVERIFY(s.services.messages.shown[0].kind == ui::MessageKind::Question);
        QVERIFY(s.services.messages.shown[0].text.startsWith(
            QStringLiteral("因系统数据库文件已损坏或无法打开，系统无法正确启动。")));
        const QStringList aside = QDir(s.folder.file(QStringLiteral("DATA")))
                                      .entryList({QStringLiteral("*damaged*")}, QDir::Files);
        if (answer == ui::Yes) {
            // The copy is in place and is what the user works on; the damaged file is kept.
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readAll(s.folder.file(QStringLiteral("DATA/") + aside[0])), damaged);
            QVERIFY(s.objects.dmMain->ADOConMain.tableExists(QStringLiteral("filler")));
            QVERIFY(sql::integrityProblem(s.db, DBPasswordBytes()).isEmpty());
            QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
            QCOMPARE(ended.size(), 0);
        } else {
            QCOMPARE(readAll(s.db), damaged);
            QVERIFY(aside.isEmpty());
            QVERIFY(!s.objects.frmMain);
            QCOMPARE(ended.size(), 1);
            QVERIFY(!s.objects.dmMain->ADOConMain.isOpen());
        }
        QCOMPARE(readAll(s.copy), copy);
    }

    // A whole restore keeps the database it replaced in DBBack. A clinic whose database is damaged
    // and which has no automatic copy (a new installation) is offered the newest of those that is
    // sound, as the automatic copy is offered; it is never locked out behind the login.
    void aDamagedDatabaseWithoutACopyOffersTheNewestSafetyCopy_data()
    {
        QTest::addColumn<bool>("automaticCopyDamaged");
        QTest::newRow("no automatic copy") << false;
        QTest::newRow("automatic copy damaged too") << true;
    }
    void aDamagedDatabaseWithoutACopyOffersTheNewestSafetyCopy()
    {
        QFETCH(bool, automaticCopyDamaged);
        Start s;
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        QDir().mkpath(s.folder.file(QStringLiteral("DBBack")));
        testing::WriteDamagedDatabase(s.db, testing::Damage::FlippedByteInLastPage);
        if (automaticCopyDamaged)
            testing::WriteDamagedDatabase(s.copy, testing::Damage::Truncated);
        const QString older = s.folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-08 09.00.00.dbbak"));
        const QString good = s.folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-09 10.00.00.dbbak"));
        const QString newestDamaged = s.folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-10 11.00.00.dbbak"));
        testing::WriteFilledDatabase(older);
        testing::WriteFilledDatabase(good);
        {
            sql::Database db;
            db.open(good, DBPasswordBytes());
            db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm) values ('20240309-000001', '甲')"));
        }
        testing::WriteDamagedDatabase(newestDamaged, testing::Damage::FlippedByteInLastPage);
        const QByteArray goodBytes = readAll(good);
        s.services.messages.answers.enqueue(ui::Yes);
        s.run();

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QCOMPARE(s.services.messages.shown.size(), 1);
        const QString question = s.services.messages.shown[0].text;
        QVERIFY(s.services.messages.shown[0].kind == ui::MessageKind::Question);
        QVERIFY2(question.contains(QDir::toNativeSeparators(good)), qPrintable(question));
        QVERIFY(!question.contains(QDir::toNativeSeparators(newestDamaged)));
        // The safety copy is in place and the clinic works on it; the damaged file and the safety
        // copy are both kept.
        QCOMPARE(readAll(good), goodBytes);
        QCOMPARE(QDir(s.folder.file(QStringLiteral("DATA"))).entryList({QStringLiteral("*damaged*")}, QDir::Files).size(), 1);
        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
        QCOMPARE(s.objects.dmMain->ADOConMain.scalar(QStringLiteral("select xm from PatientInfo")).toString(),
                 QStringLiteral("甲"));
    }

    // The automatic copy is older than the damaged file it replaces. The numbers handed out since
    // are given to nobody else: the damaged file still tells them where it can be read, and
    // their folders tell them in any case, empty or not.
    void aRestoredCopyHandsOutNoNumberGivenSince_data()
    {
        QTest::addColumn<QString>("spoiled"); // the table whose pages are spoiled; "" the whole file
        QTest::addColumn<int>("expected");
        QTest::newRow("another table's page spoiled") << QStringLiteral("filler") << 6;
        QTest::newRow("an examinations' page spoiled") << QStringLiteral("PatientInfo") << 6;
        QTest::newRow("damaged file unreadable") << QString() << 4;
    }
    void aRestoredCopyHandsOutNoNumberGivenSince()
    {
        QFETCH(QString, spoiled);
        QFETCH(int, expected);
        Start s;
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        const auto number = [&day](int serial) {
            return day + QLatin1Char('-') + QString::number(serial).rightJustified(6, QLatin1Char('0'));
        };
        // A database with the day's examinations 1..rows whose remembered highest is `issued`.
        const auto writeDatabase = [&](const QString &path, int rows, int issued) {
            CreateBlankDatabase(path);
            sql::Database db;
            db.open(path, DBPasswordBytes());
            for (int i = 1; i <= rows; ++i)
                db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1) VALUES (?, '1')"), {number(i)});
            RememberExamSerial(db, day, issued);
        };
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        writeDatabase(s.copy, 1, 1);
        if (!spoiled.isEmpty()) {
            // Examinations 2 and 3 registered since the copy, 4 and 5 registered and deleted.
            writeDatabase(s.db, 3, 5);
            sql::Database db;
            db.open(s.db, DBPasswordBytes());
            db.execute(QStringLiteral("CREATE TABLE filler (b BLOB)"));
            for (int i = 0; i < 20; ++i)
                db.execute(QStringLiteral("INSERT INTO filler VALUES (?)"), {QByteArray(3000, 'f')});
            // The first page of the table and of each of its indexes: however it is read, it fails.
            const sql::ResultSet roots = db.select(
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE tbl_name = ? AND rootpage > 0"), {spoiled});
            const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            db.close();
            QFile file(s.db);
            QVERIFY(file.open(QIODevice::ReadWrite) && !roots.rows.isEmpty());
            for (const QVariantList &root : roots.rows) {
                const qint64 at = (root.at(0).toLongLong() - 1) * pageSize + pageSize / 2;
                char c = 0;
                QVERIFY(file.seek(at) && file.getChar(&c) && file.seek(at) && file.putChar(char(c ^ 0x5a)));
            }
        } else {
            testing::WriteDamagedDatabase(s.db, testing::Damage::WrongKey);
        }
        const QString pics = s.folder.file(QStringLiteral("病人图片资料"));
        const QString videos = s.folder.file(QStringLiteral("病人录像资料"));
        for (const QString &file : {pics + QLatin1Char('/') + number(1) + QStringLiteral("/a.jpg"),
                                    pics + QLatin1Char('/') + number(2) + QStringLiteral("/b.jpg")}) {
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("picture");
        }
        // Registered, nothing captured yet: only its empty video folder is left.
        QVERIFY(QDir().mkpath(videos + QLatin1Char('/') + number(3)));
        s.services.messages.answers.enqueue(ui::Yes);
        s.run();
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
        QCOMPARE(s.services.messages.shown.size(), 1);
        QVERIFY(s.services.messages.shown[0].text.contains(QStringLiteral("自动备份的数据库文件")));
        QCOMPARE(QDir::cleanPath(s.objects.frmMain->settings.PicBaseDir), pics);
        QCOMPARE(QDir::cleanPath(s.objects.frmMain->settings.VideoBaseDir), videos);

        s.objects.frmMain->mxbOpenPatient->click();

        QCOMPARE(s.objects.frmMain->FCurrentExamNo, number(expected));
        for (const QString &root : {pics, videos}) {
            const QString made = root + QLatin1Char('/') + number(expected);
            QVERIFY(QFileInfo(made).isDir() && QDir(made).isEmpty());
        }
        QVERIFY(QFile::exists(pics + QLatin1Char('/') + number(2) + QStringLiteral("/b.jpg")));
        QVERIFY(QDir(videos + QLatin1Char('/') + number(3)).isEmpty());
        QCOMPARE(s.objects.dmMain->ADOConMain.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 2);
    }

    // A start that ends because its database is damaged fails: whatever started the program can
    // tell it did not run.
    void aStartEndingOverADamagedDatabaseFails_data()
    {
        QTest::addColumn<bool>("automaticCopy");
        QTest::addColumn<bool>("safetyCopy");
        QTest::newRow("nothing to offer") << false << false;
        QTest::newRow("automatic copy declined") << true << false;
        QTest::newRow("safety copy declined") << false << true;
    }
    void aStartEndingOverADamagedDatabaseFails()
    {
        QFETCH(bool, automaticCopy);
        QFETCH(bool, safetyCopy);
        Start s;
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        QDir().mkpath(s.folder.file(QStringLiteral("DBBack")));
        testing::WriteDamagedDatabase(s.db, testing::Damage::FlippedByteInLastPage);
        if (automaticCopy)
            testing::WriteFilledDatabase(s.copy);
        if (safetyCopy)
            testing::WriteFilledDatabase(s.folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-09 10.00.00.dbbak")));
        const QByteArray damaged = readAll(s.db);
        s.services.messages.answers.enqueue(ui::No);
        s.run();
        s.objects.frmLogin->show();
        s.endLoopAfter20s();

        QCOMPARE(RunProgramLoop(), 1);

        QCOMPARE(s.services.messages.shown.size(), 1);
        QCOMPARE(s.services.messages.shown[0].kind,
                 automaticCopy || safetyCopy ? ui::MessageKind::Question : ui::MessageKind::Error);
        QVERIFY(!s.objects.frmMain);
        QCOMPARE(readAll(s.db), damaged);
    }

    // Files that open with the key and pass SQLite's check, yet hold nothing to work with: the
    // start offers the automatic copy as for a damaged file, instead of a login without users.
    void aDatabaseWithoutTheProgramsTablesOrUsersCountsAsDamaged_data()
    {
        QTest::addColumn<testing::Damage>("damage");
        QTest::newRow("zero bytes") << testing::Damage::Empty;
        QTest::newRow("only PatientInfo") << testing::Damage::OnlyPatientInfo;
        QTest::newRow("no user who may log in") << testing::Damage::NoLoginUser;
    }
    void aDatabaseWithoutTheProgramsTablesOrUsersCountsAsDamaged()
    {
        QFETCH(testing::Damage, damage);
        Start s;
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        testing::WriteDamagedDatabase(s.db, damage);
        testing::WriteFilledDatabase(s.copy);
        const QByteArray unusable = readAll(s.db);
        s.services.messages.answers.enqueue(ui::Yes);
        s.run();

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QCOMPARE(s.services.messages.shown.size(), 1);
        QVERIFY(s.services.messages.shown[0].text.startsWith(
            QStringLiteral("因系统数据库文件已损坏或无法打开，系统无法正确启动。")));
        const QStringList aside = QDir(s.folder.file(QStringLiteral("DATA")))
                                      .entryList({QStringLiteral("*damaged*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(s.folder.file(QStringLiteral("DATA/") + aside[0])), unusable);
        QVERIFY(s.objects.dmMain->ADOConMain.tableExists(QStringLiteral("filler")));
        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
    }

    // Indexes come and go between versions (a newer screen adds its own to older files) and an
    // older file lacks the mark table; none of that makes a database unusable, at the start or as
    // the source of the automatic copy at exit.
    void aDatabaseDifferingOnlyInIndexesOrTheMarkTableStartsAndIsCopiedAtExit_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("an index added by a newer version")
            << QStringList{QStringLiteral("CREATE INDEX idx_PatientInfo_newer ON PatientInfo (sqys, jcsj)")};
        QTest::newRow("without the indexes")
            << QStringList{QStringLiteral("DROP INDEX idx_PatientInfo_jcsj"),
                           QStringLiteral("DROP INDEX idx_PatientInfo_search"),
                           QStringLiteral("DROP INDEX IF EXISTS idx_PatientInfo_workload")};
        QTest::newRow("made before marks") << QStringList{QStringLiteral("DROP TABLE PatientImagePos")};
    }
    void aDatabaseDifferingOnlyInIndexesOrTheMarkTableStartsAndIsCopiedAtExit()
    {
        QFETCH(QStringList, changes);
        Start s;
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        testing::WriteFilledDatabase(s.db);
        {
            sql::Database db;
            db.open(s.db, DBPasswordBytes());
            for (const QString &change : changes)
                db.execute(change);
        }
        s.run();

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QVERIFY(s.services.messages.shown.isEmpty());
        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
        QVERIFY(s.objects.dmMain->ADOConMain.tableExists(QStringLiteral("filler")));
        s.objects.dmMain->ADOConMain.close();
        const ExitDatabaseOutcome out = CompactCheckAndCopy(s.db, s.copy);
        QVERIFY(out.copied);
        QVERIFY(QFile::exists(s.copy));
    }

    // A large file's check of every page takes a second or more: the user logs in and works
    // meanwhile, and the login's own write (the favourite input method) waits for the verdict
    // instead of holding the login up.
    void aLargeFilesCheckDoesNotHoldUpTheLoginButItsWrites()
    {
        Start s;
        s.clinicFileUsedOnce();
        s.runWithCheckHeld();
        // The users and the stored choice are read as soon as the connection is there.
        QTRY_VERIFY(s.objects.dmMain->ADOConMain.isOpen());
        s.objects.frmLogin->scmbFavorIME->setCurrentIndex(0);
        const QString chosen = s.objects.frmLogin->scmbFavorIME->currentText();
        QVERIFY(chosen != storedSetting(s.db, QStringLiteral("FavorIME")));

        QElapsedTimer login;
        login.start();
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QVERIFY2(login.elapsed() < 30000, "the login waited for the check of every page");
        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
        QVERIFY(!s.database->sound());
        QVERIFY(storedSetting(s.db, QStringLiteral("FavorIME")) != chosen);

        s.checkHeld.release();
        QTRY_VERIFY(s.database->sound());
        QCOMPARE(storedSetting(s.db, QStringLiteral("FavorIME")), chosen);
        QVERIFY(s.services.messages.shown.isEmpty());
        // Once the file is known sound, writes go straight through.
        QVERIFY(WriteSysParam(QStringLiteral("FavorIME"), QStringLiteral("五笔")));
        QCOMPARE(storedSetting(s.db, QStringLiteral("FavorIME")), QStringLiteral("五笔"));
    }

    // A check that nobody waits for (a large file's) takes only the processor time the user's
    // work leaves; one that the login waits for (a small file's) runs at the program's own
    // priority, and so does every other worker.
    void onlyACheckNobodyWaitsForYieldsTheProcessor_data()
    {
        QTest::addColumn<qint64>("waitedCheckBytes");
        QTest::addColumn<bool>("yields");
        QTest::newRow("large file") << qint64(0) << true;
        QTest::newRow("small file") << MainDatabaseStart::WaitedCheckBytes << false;
    }
    void onlyACheckNobodyWaitsForYieldsTheProcessor()
    {
        QFETCH(qint64, waitedCheckBytes);
        QFETCH(bool, yields);
        const int own = ::getpriority(PRIO_PROCESS, 0);
        if (own >= 19)
            QSKIP("the tests already run at the lowest priority");
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        std::atomic<int> checkNice{-100};
        {
            MainDatabaseStart start(folder.file(QStringLiteral("DATA/DATA.qvd")),
                                    folder.file(QStringLiteral("DATA/DBAutoBak.Bak")),
                                    waitedCheckBytes, [&checkNice](const QString &) {
                                        checkNice = ::getpriority(PRIO_PROCESS, ::gettid());
                                        return QString();
                                    });
            start.begin();
        }
        QCOMPARE(checkNice.load(), yields ? 19 : own);
        std::vector<QFuture<int>> workers;
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            workers.push_back(QtConcurrent::run([] {
                QThread::msleep(20);
                return ::getpriority(PRIO_PROCESS, ::gettid());
            }));
        for (QFuture<int> &w : workers)
            QCOMPARE(w.result(), own);
    }

    // The check finds the damage only after the user logged in: the first write (the main
    // window's) waits for the verdict and is refused, the file stays as it was (until the user
    // lets the copy replace it), and the program ends without the exit's compaction and copy,
    // which would work on it.
    void aDamageFoundAfterTheLoginIsNeverWrittenAndEndsTheProgram_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("restore") << int(ui::Yes) << 0;
        QTest::newRow("decline") << int(ui::No) << 1;
    }
    void aDamageFoundAfterTheLoginIsNeverWrittenAndEndsTheProgram()
    {
        QFETCH(int, answer);
        QFETCH(int, exitCode);
        Start s;
        const auto files = s.damagedBesideASoundCopy();
        const QByteArray &damaged = files.first, &copy = files.second;
        s.services.messages.answers.enqueue(answer);
        s.runWithCheckHeld();
        QSignalSpy ended(s.database.get(), &MainDatabaseStart::endedAfterLogin);
        // The verdict comes while the main window is being built.
        std::thread verdict;
        const std::function<void()> build = s.objects.frmLogin->buildMainWindow;
        s.objects.frmLogin->buildMainWindow = [&] {
            verdict = std::thread([&s] {
                QThread::msleep(100);
                s.checkHeld.release();
            });
            build();
        };
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
        if (verdict.joinable())
            verdict.join();
        QVERIFY(s.objects.frmMain);
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 s.objects.dmMain->ADOConMain.execute(QStringLiteral(
                                     "UPDATE SysParam SET ParamValue = 'x' WHERE ParamName = 'FavorIME'")));
        QVERIFY(!WriteSysParam(QStringLiteral("UnitName"), QStringLiteral("某医院")));

        // The verdict is dealt with where the write waits for it, and ends the program.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toInt(), exitCode);
        Start::clearEnd();
        QVERIFY(!s.services.messages.shown.isEmpty());
        QVERIFY(s.services.messages.shown[0].kind == ui::MessageKind::Question);
        QVERIFY(!s.objects.dmMain->ADOConMain.isOpen());
        const QStringList aside = QDir(s.folder.file(QStringLiteral("DATA")))
                                      .entryList({QStringLiteral("*damaged*")}, QDir::Files);
        if (answer == ui::Yes) {
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readAll(s.folder.file(QStringLiteral("DATA/") + aside[0])), damaged);
            QVERIFY(sql::integrityProblem(s.db, DBPasswordBytes()).isEmpty());
        } else {
            QVERIFY(aside.isEmpty());
            QCOMPARE(readAll(s.db), damaged);
        }
        // The exit's work never ran: the automatic copy is the one the start found.
        QCOMPARE(readAll(s.copy), copy);
    }

    // A file the program never opened lacks the data folders' settings: the login stores them
    // once the file is known sound instead of waiting for its check, and they hold meanwhile.
    void aNeverOpenedFilesDefaultsAreStoredOnceItIsKnownSound()
    {
        Start s;
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        testing::WriteFilledDatabase(s.db);
        QVERIFY(storedSetting(s.db, QStringLiteral("PicBaseDir")).isEmpty());
        s.runWithCheckHeld();

        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));

        QVERIFY(s.objects.frmMain && s.objects.frmMain->isVisible());
        QVERIFY2(!s.database->sound(), "the login waited for the check of every page");
        const QString pictures = ReadSysParam(QStringLiteral("PicBaseDir"));
        QVERIFY(pictures.endsWith(QStringLiteral("病人图片资料")));
        QCOMPARE(s.objects.frmMain->settings.PicBaseDir, pictures);
        QVERIFY(storedSetting(s.db, QStringLiteral("PicBaseDir")).isEmpty());
        s.checkHeld.release();
        QTRY_VERIFY(s.database->sound());
        QCOMPARE(storedSetting(s.db, QStringLiteral("PicBaseDir")), pictures);
    }

    // A command that writes before the check of a large file has its verdict waits for it with
    // the window painting and a notice saying why; it cannot be started again meanwhile.
    void aWriteWaitingForTheVerdictKeepsTheWindowPainting_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("患者登记") << false;
        QTest::newRow("退出") << true;
    }
    void aWriteWaitingForTheVerdictKeepsTheWindowPainting()
    {
        QFETCH(bool, leave);
        Start s;
        s.clinicFileUsedOnce();
        s.runWithCheckHeld();
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
        TFrmMain *main = s.objects.frmMain.get();
        QVERIFY(main && !s.database->sound());
        int exitDialogs = 0;
        main->chooseExitMethod = [&exitDialogs] {
            ++exitDialogs;
            return int(ExitLeave);
        };
        std::thread verdict([&s] {
            QThread::msleep(900);
            s.checkHeld.release();
        });
        const auto examinations = [&s] {
            return s.objects.dmMain->ADOConMain.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt();
        };
        const int before = examinations();
        QString notice;
        QTimer::singleShot(300, main, [&] {
            notice = noticeShown();
            // The command asked for again while the first waits.
            if (leave)
                main->close();
            else
                QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                                  main->mxbOpenPatient->mapTo(main, main->mxbOpenPatient->rect().center()));
        });
        StallMeter stall;

        if (leave) {
            QTimer::singleShot(0, main, [main] { main->close(); });
            s.endLoopAfter20s();
            QCOMPARE(RunProgramLoop(), 0);
            QCOMPARE(exitDialogs, 1);
            QVERIFY(QFile::exists(s.copy));
        } else {
            main->mxbOpenPatient->click();
            QVERIFY(!main->FCurrentExamNo.isEmpty());
            QTest::qWait(100);
            QCOMPARE(examinations(), before + 1);
        }
        verdict.join();

        QVERIFY2(stall.longestNow() < 400, qPrintable(QString::number(stall.longestNow())));
        QVERIFY2(notice.contains(QStringLiteral("检查数据库文件")), qPrintable(notice));
        QVERIFY(noticeShown().isEmpty());
        QVERIFY(s.database->sound());
        QVERIFY(s.services.messages.shown.isEmpty());
    }

    // The check finds the damage while a command waits for it: the question comes at once, in
    // the words of a running program, and the command's own failure never shows.
    void aDamageFoundWhileACommandWaitsIsAskedAtOnceAndAlone()
    {
        Start s;
        s.damagedBesideASoundCopy();
        s.services.messages.answers.enqueue(ui::Yes);
        s.runWithCheckHeld();
        QSignalSpy ended(s.database.get(), &MainDatabaseStart::endedAfterLogin);
        std::thread verdict([&s] {
            QThread::msleep(500);
            s.checkHeld.release();
        });
        StallMeter stall;
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
        TFrmMain *main = s.objects.frmMain.get();
        QVERIFY(main);

        main->mxbOpenPatient->click();
        verdict.join();

        const auto &shown = s.services.messages.shown;
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown[0].kind, ui::MessageKind::Question);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("检查发现系统数据库文件已损坏，系统不能继续工作，将要退出。")),
                 qPrintable(shown[0].text));
        QVERIFY(!shown[0].text.contains(QStringLiteral("系统无法正确启动")));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, QStringLiteral("系统数据库文件已用自动备份文件恢复，请重新启动系统。"));
        QVERIFY2(stall.longestNow() < 400, qPrintable(QString::number(stall.longestNow())));
        QVERIFY(sql::integrityProblem(s.db, DBPasswordBytes()).isEmpty());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toInt(), 0);
        Start::clearEnd();
    }

    void leavingEndsTheProgramOnceTheCopyIsWritten()
    {
        Start s;
        s.folder.createBlankDatabase();
        s.run();
        s.logIn(QStringLiteral("admin"), QStringLiteral("admin"));
        TFrmMain *main = s.objects.frmMain.get();
        QVERIFY(main);
        main->chooseExitMethod = [] { return int(ExitLeave); };
        QTimer::singleShot(0, main, [main] { main->close(); });
        s.endLoopAfter20s();

        QCOMPARE(RunProgramLoop(), 0);

        QVERIFY(!main->isVisible());
        QVERIFY(!s.objects.frmLogin->isVisible());
        QVERIFY(!s.objects.dmMain->ADOConMain.isOpen());
        QVERIFY(QFile::exists(s.copy));
        QVERIFY(sql::integrityProblem(s.copy, DBPasswordBytes()).isEmpty());
        QVERIFY(s.services.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestStartupDatabase)
#include "tst_startup_database.moc"
