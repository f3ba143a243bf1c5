// The viewer's start-up: the database check on the CD's paths, the private temporary folder, the
// data module on writable, read-only and unreadable copies, and the window that shows while the
// copy opens.

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerPaths.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

class TestViewerStartup : public QObject
{
    Q_OBJECT
private slots:
    void checkDatabaseFile_data();
    void checkDatabaseFile();
    void privateTempFolder();
    void lastViewerToLeaveRemovesItsScratchFiles();
    void writableCopyOpensForWriting();
    void readOnlyCopyKeepsSettingsForTheSession();
    void unreadableCopyGivesOneMessageAndAnEmptyWindow_data();
    void unreadableCopyGivesOneMessageAndAnEmptyWindow();
    void emptyOrForeignCopySaysWhatIsWrong_data();
    void emptyOrForeignCopySaysWhatIsWrong();
    void windowShowsWhileTheCopyOpens();
    void firstShowingFollowsTheFirstPaint();
};

namespace {

// Starts the viewer on the fixture's folder, the copy opened before the window (as the data
// module's own tests do) or on a worker thread while the window shows (as the program does), and
// returns once the window has done its first showing. In the second way the copy is held back
// until the window is on screen: nothing may be told about the copy before that.
TFrmMain *startViewer(ViewerFixture &f, bool background)
{
    if (!background)
        return &f.start();
    HeldCopyOpener held;
    TFrmMain &w = f.startShown(held.opener());
    if (!held.begun() || !w.isVisible() || !f.messages().shown.isEmpty())
        return nullptr;
    held.release();
    if (!QTest::qWaitFor([&w] { return w.firstShowingDone(); }))
        return nullptr;
    return &w;
}

} // namespace

void TestViewerStartup::checkDatabaseFile_data()
{
    QTest::addColumn<bool>("haveCopy");
    QTest::addColumn<bool>("haveAutoCopy");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("shownText"); // part of the one message shown, "" for none

    QTest::newRow("copy present") << true << false << int(ui::Cancel) << true << QString();
    QTest::newRow("only automatic copy, yes") << false << true << int(ui::Yes) << true
                                              << QStringLiteral("您想用这一文件恢复系统吗？");
    QTest::newRow("only automatic copy, no") << false << true << int(ui::No) << false
                                             << QStringLiteral("您想用这一文件恢复系统吗？");
    QTest::newRow("neither") << false << false << int(ui::Cancel) << false
                             << QStringLiteral("ExamResult") + QDir::separator() + QStringLiteral("DATA.qvd");
}

void TestViewerStartup::checkDatabaseFile()
{
    QFETCH(bool, haveCopy);
    QFETCH(bool, haveAutoCopy);
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    QFETCH(QString, shownText);

    TestAppFolder folder;
    ScopedServices services;
    services.messages.answers.enqueue(answer);
    QDir(folder.path()).mkpath(QStringLiteral("ExamResult"));
    if (haveCopy)
        QVERIFY(WriteTestJpeg(ViewerDatabasePath())); // any file will do for the check
    if (haveAutoCopy) {
        QFile f(ViewerAutoCopyPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("automatic copy");
    }

    QCOMPARE(CheckDatabaseFile(ViewerDatabasePath(), ViewerAutoCopyPath(),
                               QStringLiteral("Corvalen工作站确认信息")),
             goesOn);
    if (shownText.isEmpty()) {
        QVERIFY(services.messages.shown.isEmpty());
    } else {
        QCOMPARE(services.messages.shown.size(), 1);
        QVERIFY2(services.messages.shown.first().text.contains(shownText),
                 qPrintable(services.messages.shown.first().text));
    }
    if (haveAutoCopy && !haveCopy) {
        QCOMPARE(services.messages.shown.first().caption, QStringLiteral("Corvalen工作站确认信息"));
        QFile restored(ViewerDatabasePath());
        QCOMPARE(restored.exists(), goesOn);
        if (goesOn) {
            QVERIFY(restored.open(QIODevice::ReadOnly));
            QCOMPARE(restored.readAll(), QByteArray("automatic copy"));
        }
    }
}

void TestViewerStartup::privateTempFolder()
{
    QTemporaryDir base;
    const QString dir = PrivateTempDirUnder(base.path());
    QVERIFY(!dir.isEmpty());
    QVERIFY(dir.startsWith(base.path()));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Loose rights on an existing folder of ours are narrowed again.
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    QCOMPARE(PrivateTempDirUnder(base.path()), dir);
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // A link planted under the folder's name (pointing where the scratch file would then be
    // written) is refused, not followed.
    QTemporaryDir other;
    QTemporaryDir base2;
    const QString name = base2.path() + QStringLiteral("/veltrim-") + QString::number(getuid());
    QVERIFY(QFile::link(other.path(), name));
    QCOMPARE(PrivateTempDirUnder(base2.path()), QString());
}

// Two viewers (two discs) open at once share the private folder: the second neither replaces nor
// removes the scratch database the first prints from, and the last to leave takes away what they
// wrote, the folder too; a document the user chose to keep there stays.
void TestViewerStartup::lastViewerToLeaveRemovesItsScratchFiles()
{
    ViewerFixture f;
    f.addStandardExams();
    f.cd.finish();
    const auto canPrint = [](TDMMain &dm) {
        try {
            dm.ADOConTemp.execute(QStringLiteral("DELETE FROM PrintTempTable"));
            dm.ADOConTemp.execute(QStringLiteral("INSERT INTO PrintTempTable (jcbh) VALUES ('x')"));
            return true;
        } catch (const sql::SqlError &) {
            return false;
        }
    };
    auto first = std::make_unique<TDMMain>();
    first->DataModuleCreate();
    const QString dir = first->tempDir();
    QVERIFY(dir.startsWith(f.temp.path() + QLatin1Char('/')));
    QVERIFY(canPrint(*first));
    {
        TDMMain second;
        second.DataModuleCreate();
        QCOMPARE(second.tempDir(), dir);
        QVERIFY(canPrint(second));
        QVERIFY2(canPrint(*first), "the second viewer left the first one's scratch database alone");
    }
    QVERIFY2(QFile::exists(first->printTempPath()), "still in use by the first viewer");
    QVERIFY(canPrint(*first));
    const QString path = first->printTempPath();
    first.reset();
    QVERIFY(!QFile::exists(path));
    QVERIFY2(!QFileInfo::exists(dir), qPrintable(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden).join(' ')));

    // A document kept in the folder keeps the folder.
    auto third = std::make_unique<TDMMain>();
    third->DataModuleCreate();
    QFile kept(QDir(third->tempDir()).filePath(QStringLiteral("报告.docx")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    third.reset();
    QVERIFY(kept.exists());
    QCOMPARE(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("报告.docx")});
}

void TestViewerStartup::writableCopyOpensForWriting()
{
    ViewerFixture f;
    f.addStandardExams();
    f.start(false);
    QVERIFY(f.dm->ADOConMain.isOpen());
    QVERIFY(!f.dm->readOnly());
    QVERIFY(f.dm->ADOConTemp.isOpen());
    QVERIFY(f.dm->printTempPath().endsWith(QStringLiteral("/PrintTempDB_Selvik.qvd")));
    QVERIFY(f.dm->printTempPath().startsWith(ViewerTempDir() + QLatin1Char('/')));
    QVERIFY(f.errors().isEmpty());
    // A setting written now is in the copy, read by a connection of its own.
    QVERIFY(WriteSysParam(QStringLiteral("顶部标题栏背景色"), QStringLiteral("12345")));
    sql::Database db;
    db.open(f.databasePath(), DBPasswordBytes(), sql::Database::Mode::ReadOnly);
    QCOMPARE(db.scalar(QStringLiteral("SELECT ParamValue FROM SysParam WHERE ParamName = ?"),
                       {QStringLiteral("顶部标题栏背景色")})
                 .toString(),
             QStringLiteral("12345"));
}

void TestViewerStartup::readOnlyCopyKeepsSettingsForTheSession()
{
    ViewerFixture f;
    f.addStandardExams();
    f.cd.finish();
    const QByteArray before = f.databaseBytes();
    ReadOnlyTree disc(f.folder.path());
    f.start(false);
    QVERIFY(f.dm->ADOConMain.isOpen());
    QVERIFY(f.dm->readOnly());
    // The write goes nowhere on the disc, yet the choice holds for this run.
    WriteSysParam(QStringLiteral("顶部标题栏背景色"), QStringLiteral("12345"));
    QCOMPARE(ReadSysParam(QStringLiteral("顶部标题栏背景色")), QStringLiteral("12345"));
    QVERIFY(f.errors().isEmpty());
    QCOMPARE(f.databaseBytes(), before);
}

void TestViewerStartup::unreadableCopyGivesOneMessageAndAnEmptyWindow_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("opened before the window") << false;
    QTest::newRow("opened while the window shows") << true;
}

void TestViewerStartup::unreadableCopyGivesOneMessageAndAnEmptyWindow()
{
    QFETCH(bool, background);
    ViewerFixture f;
    f.addStandardExams();
    f.cd.finish();
    // The same file under another key: what a damaged copy or a wrong password looks like.
    {
        sql::Database db;
        db.open(f.databasePath(), DBPasswordBytes());
        db.execScript(QStringLiteral("PRAGMA rekey = 'another key';"));
    }
    TFrmMain *started = startViewer(f, background);
    QVERIFY(started);
    TFrmMain &w = *started;
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().kind, ui::MessageKind::Error);
    QVERIFY(f.messages().shown.first().text.contains(QStringLiteral("DATA.qvd")));
    QVERIFY(!f.dm->ADOConMain.isOpen());
    QVERIFY(w.EdtJCBH->text().isEmpty());
    // Stepping finds nothing and says nothing more.
    w.sbNextPatientClick();
    w.sbPrevPatientClick();
    w.OpenPatient(QStringLiteral("20240310-000001"));
    QCOMPARE(f.messages().shown.size(), 1);
    // Nothing to count or search in.
    QVERIFY(!w.mxbGZLTJ->isEnabled());
    QVERIFY(!w.mxbQryPatientInfo->isEnabled());
}

void TestViewerStartup::emptyOrForeignCopySaysWhatIsWrong_data()
{
    QTest::addColumn<QString>("script"); // run on the copy; "" empties the file
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("background");
    for (const bool background : {false, true}) {
        const char *way = background ? ", opened while the window shows" : "";
        QTest::addRow("zero bytes%s", way) << QString() << QStringLiteral("数据库文件是空的") << background;
        QTest::addRow("no image names%s", way)
            << QStringLiteral("DROP TABLE PatientImageFlag;") << QStringLiteral("缺少数据表：PatientImageFlag")
            << background;
        QTest::addRow("only the examinations%s", way)
            << QStringLiteral("DROP TABLE PatientImageFlag; DROP TABLE SysParam;")
            << QStringLiteral("缺少数据表：PatientImageFlag、SysParam") << background;
    }
}

void TestViewerStartup::emptyOrForeignCopySaysWhatIsWrong()
{
    QFETCH(QString, script);
    QFETCH(QString, reason);
    QFETCH(bool, background);
    ViewerFixture f;
    f.addStandardExams();
    f.cd.dropImagePosTable(); // a writable copy would otherwise be given this table
    f.cd.finish();
    if (script.isEmpty()) {
        QFile file(f.databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else {
        sql::Database db;
        db.open(f.databasePath(), DBPasswordBytes());
        db.execScript(script);
    }
    const QByteArray before = f.databaseBytes();
    TFrmMain *started = startViewer(f, background);
    QVERIFY(started);
    TFrmMain &w = *started;
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().kind, ui::MessageKind::Error);
    QVERIFY2(f.messages().shown.first().text.contains(reason), qPrintable(f.messages().shown.first().text));
    QVERIFY(f.messages().shown.first().text.contains(QStringLiteral("DATA.qvd")));
    QVERIFY(!f.dm->ADOConMain.isOpen());
    QVERIFY(w.EdtJCBH->text().isEmpty());
    w.sbNextPatientClick();
    QCOMPARE(f.messages().shown.size(), 1);
    // Nothing is written into a file that is not the viewer's.
    QCOMPARE(f.databaseBytes(), before);
}

// The window is on screen and painted while the copy opens on a worker thread; the commands that
// need the copy (their keys too) are off until it is ready, and then the first examination fills
// the window.
void TestViewerStartup::windowShowsWhileTheCopyOpens()
{
    ViewerFixture f;
    f.addStandardExams();
    HeldCopyOpener held;
    TFrmMain &w = f.startShown(held.opener());
    QThread *worker = held.begun();
    QVERIFY(worker);
    QVERIFY(worker != QThread::currentThread());
    QVERIFY(w.isVisible());
    QTest::qWait(50); // the window's first showing would run now
    const QImage waiting = w.grab().toImage();
    QVERIFY(w.EdtJCBH->text().isEmpty());
    QVERIFY(!w.firstShowingDone());
    const QList<QWidget *> needCopy{w.sbPrevPatient, w.sbNextPatient, w.sbDetailInfo, w.mxbPrintA4,
                                    w.mxbPrint16K,   w.mxbWordPrint,  w.mxbGZLTJ,     w.mxbQryPatientInfo};
    for (QWidget *command : needCopy)
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    QVERIFY(w.sbExit->isEnabled());
    for (QAction *key : {w.actF4, w.actF5, w.actF8, w.actF9})
        key->trigger();
    QVERIFY(f.messages().shown.isEmpty());
    QVERIFY(w.EdtJCBH->text().isEmpty());

    held.release();
    QTRY_COMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000001"));
    QVERIFY(w.firstShowingDone());
    for (QWidget *command : needCopy)
        QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
    QVERIFY(f.messages().shown.isEmpty());
    // What the window shows changed with it.
    const QRect field(w.EdtJCBH->mapTo(&w, QPoint()), w.EdtJCBH->size());
    QVERIFY(!waiting.isNull());
    QVERIFY(w.grab().toImage().copy(field) != waiting.copy(field));
    w.actF8->trigger();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240310-000001"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Even with the copy ready before the window shows, the description and the first examination
// come after the window has painted once: the user sees the window at once.
void TestViewerStartup::firstShowingFollowsTheFirstPaint()
{
    ViewerFixture f;
    f.addStandardExams();
    f.cd.writeDescription(QString());
    TFrmMain &w = f.start(false);
    PaintCounter counter;
    w.installEventFilter(&counter);
    int paintsBeforeDescription = -1;
    w.setDescriptionShower([&] { paintsBeforeDescription = counter.paints; });
    w.show();
    QTRY_VERIFY(w.firstShowingDone());
    QVERIFY(paintsBeforeDescription > 0);
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000001"));
}

QTEST_MAIN(TestViewerStartup)
#include "tst_viewer_startup.moc"
