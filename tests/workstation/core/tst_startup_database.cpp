#include "common/DbConstants.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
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

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(testing::Damage)

namespace {

class FakeInputMethods final : public sys::InputMethodService
{
public:
    QStringList installed() override { return {}; }
    QString defaultMethod() override { return {}; }
    void activate(const QString &) override {}
};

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
    // Pressed at once: the login has to wait for the database where it needs the users.
    void logIn(const QString &name, const QString &password)
    {
        objects.frmLogin->scmbUserName->setEditText(name);
        objects.frmLogin->sEdtPWD->setText(password);
        objects.frmLogin->btnOK->click();
    }
};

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
        QDir().mkpath(s.folder.file(QStringLiteral("DATA")));
        // Opens with the key and reads its users: only the check of every page finds the damage.
        testing::WriteDamagedDatabase(s.db, testing::Damage::FlippedByteInLastPage);
        testing::WriteFilledDatabase(s.copy);
        const QByteArray damaged = readAll(s.db);
        const QByteArray copy = readAll(s.copy);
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
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(3); });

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
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(3); });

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
