/*
 * Tests the workstation's exit path. RunCloseQuery takes hooks for the save button state, saving,
 * the exit dialog and backup, and returns whether the window may close and which exit method was
 * chosen. It asks about saving first and sends a failed backup back to the dialog. RunFormClose
 * then runs the closing hooks in a fixed order, compacts the database, checks it and copies it
 * over the automatic backup copy unless the check fails, and powers off only for the power-off
 * method. The message and power services are replaced by fakes in the global service set and
 * restored afterwards. Other tests cover the exit notice that moves the database work off the UI
 * thread, the program end waiting for the closing steps, and the exit dialog's buttons and keys.
 */
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
#include "platform/system/PowerService.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/ExitNotice.h"
#include "workstation/core/UExitMethod.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QThread>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

// Registered so that QTest data columns can hold the Damage enumeration.
Q_DECLARE_METATYPE(testing::Damage)

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Logs powerOff into a shared list instead of powering off, so its place among the closing steps
// can be compared. The log must be set before the fake is used.
class FakePower final : public sys::PowerService
{
public:
    bool powerOff() override
    {
        log->append(QStringLiteral("powerOff"));
        return true;
    }
    QStringList *log = nullptr;
};

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void closeQuery_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        // answer is queued into the fake message service; dialog lists the exit dialog's
        // successive choices; method is the expected exitMethod; dialogShown is how many times the
        // dialog was called.
        QTest::addColumn<int>("answer");      // 0: not asked
        QTest::addColumn<bool>("saveOk");
        QTest::addColumn<QList<int>>("dialog"); // the choices, in order
        QTest::addColumn<bool>("backupOk");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("saveRan");
        QTest::addColumn<int>("dialogShown");

        // Hidden save button: no question is asked, the dialog is shown once and its choice 1
        // becomes the method, with nothing saved.
        QTest::newRow("no right: never asked") << false << true << 0 << true << QList<int>{1} << true << true << 1 << false << 1;
        QTest::newRow("nothing changed") << true << false << 0 << true << QList<int>{3} << true << true << 3 << false << 1;
        QTest::newRow("cancel question") << true << true << int(ui::Cancel) << true << QList<int>{1} << true << false << 0 << false << 0;
        QTest::newRow("yes, saved") << true << true << int(ui::Yes) << true << QList<int>{1} << true << true << 1 << true << 1;
        // Choosing to save when the save fails keeps the window open without showing the dialog at
        // all: method 0, dialog count 0.
        QTest::newRow("yes, save fails: stays") << true << true << int(ui::Yes) << false << QList<int>{1} << true << false << 0 << true << 0;
        QTest::newRow("no: dropped") << true << true << int(ui::No) << true << QList<int>{1} << true << true << 1 << false << 1;
        QTest::newRow("dialog cancel") << false << false << 0 << true << QList<int>{4} << true << false << 0 << false << 1;
        QTest::newRow("backup ok") << false << false << 0 << true << QList<int>{2} << true << true << 2 << false << 1;
        // Backup chosen and failing shows the dialog again; the second choice, 4, cancels, so the
        // dialog is counted twice and nothing closes.
        QTest::newRow("backup fails: back to dialog") << false << false << 0 << true << QList<int>{2, 4} << false << false << 0 << false << 2;
        QTest::newRow("backup fails, then leave") << false << false << 0 << true << QList<int>{2, 1} << false << true << 1 << false << 2;
    }
    void closeQuery()
    {
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(int, answer);
        QFETCH(bool, saveOk);
        QFETCH(QList<int>, dialog);
        QFETCH(bool, backupOk);
        QFETCH(bool, closes);
        QFETCH(int, method);
        QFETCH(bool, saveRan);
        QFETCH(int, dialogShown);

        testing::ScopedServices services;
        // Queued only for rows that expect a question, so an unexpected question gets no prepared
        // answer.
        if (answer)
            services.messages.answers.enqueue(answer);
        int shown = 0;
        bool freed = false;
        CloseQueryHooks hooks;
        hooks.saveVisible = visible;
        hooks.saveEnabled = enabled;
        hooks.save = [&] { return saveOk; };
        // value() falls back to 4 (cancel) past the end of the list. With {2, 4}, the first call
        // returns 2, the second 4, and any further call also 4, which ends the loop instead of
        // repeating a choice.
        hooks.showExitDialog = [&] { return dialog.value(shown++, 4); };
        hooks.backup = [&] { return backupOk; };
        // A non-blank folder lets the backup hook run; a blank one is covered in the next test.
        hooks.autoBakDir = QStringLiteral("/backup");
        hooks.freeVocabularyPopup = [&] { freed = true; };

        const CloseQueryResult r = RunCloseQuery(hooks);
        QCOMPARE(r.allowClose, closes);
        QCOMPARE(r.exitMethod, method);
        QCOMPARE(r.saveRan, saveRan);
        QCOMPARE(shown, dialogShown);
        // The vocabulary popup must be freed exactly when the close is allowed, never when the
        // window stays.
        QCOMPARE(freed, closes);
        // Only a Question as the first message counts as asked; a backup failure error comes after
        // it.
        const bool asked = !services.messages.shown.isEmpty() &&
                           services.messages.shown.first().kind == ui::MessageKind::Question;
        QCOMPARE(asked, answer != 0);
        if (asked) {
            QCOMPARE(services.messages.shown.first().text, SaveBeforeExitQuestion);
            QCOMPARE(services.messages.shown.first().caption, QStringLiteral("请您确认"));
        }
        // Every row where a chosen backup fails must end with the backup failure message.
        if (!backupOk && dialog.contains(2))
            QCOMPARE(services.messages.shown.last().text, BackupFailedMessage);
    }

    void backupWithoutFolderReturnsToTheDialog()
    {
        testing::ScopedServices services;
        int shown = 0;
        bool backupRan = false;
        CloseQueryHooks hooks;
        // Chooses backup (2) first, then cancel (4), so the test ends after the second dialog.
        hooks.showExitDialog = [&] { return shown++ == 0 ? 2 : 4; };
        hooks.backup = [&] { return backupRan = true; };
        // A folder made only of spaces counts as none: the backup hook must not run, one message
        // names the missing folder, and the dialog comes back.
        hooks.autoBakDir = QStringLiteral("  ");
        const CloseQueryResult r = RunCloseQuery(hooks);
        QVERIFY(!r.allowClose);
        QVERIFY(!backupRan);
        QCOMPARE(shown, 2);
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].text, NoBackupFolderMessage);
    }

    void closingStepsRunInOrderAndLeaveTheCompactedCopy()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        {
            // Leave free pages behind so compaction has something to do.
            sql::Database d;
            d.open(db, DBPasswordBytes());
            d.execute(QStringLiteral("CREATE TABLE scratch (b)"));
            // A hundred 4000-byte rows written and then dropped leave free pages behind. The scope
            // closes the connection before the size is taken.
            for (int i = 0; i < 100; ++i)
                d.execute(QStringLiteral("INSERT INTO scratch VALUES (?)"), {QByteArray(4000, 'q')});
            d.execute(QStringLiteral("DROP TABLE scratch"));
        }
        const qint64 before = QFileInfo(db).size();
        // A stale copy with known text lets the connection hook below check that the copy is not
        // replaced while connections are still open.
        QFile::remove(copy);
        {
            QFile old(copy);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older copy");
        }

        QStringList log;
        FakePower power;
        power.log = &log;
        // The whole service set is saved and restored by value, so the fake power service does not
        // outlive this function.
        const ServiceSet saved = Services();
        Services().power = &power;
        ShutdownHooks hooks;
        hooks.stopCaptureView = [&] { log << QStringLiteral("captureView"); };
        // This hook throws, yet the expected log still holds every later step, so one failing step
        // does not stop the ones after it.
        hooks.stopRecording = [&] { log << QStringLiteral("recording"); throw std::runtime_error("busy"); };
        hooks.closeFootSwitchPorts = [&] { log << QStringLiteral("ports"); };
        hooks.closeCaptureCard = [&] { log << QStringLiteral("card"); };
        hooks.closeLogin = [&] { log << QStringLiteral("login"); };
        hooks.closeConnections = [&] {
            log << QStringLiteral("connections");
            // At this point the copy is still absent or still holds the old text: compaction and
            // copying come after the connections close.
            QVERIFY(!QFile::exists(copy) || readAll(copy) == "an older copy");
        };
        hooks.freeDictDefaults = [&] { log << QStringLiteral("dictDefaults"); };
        RunFormClose(hooks, ExitPowerOff, db, copy);
        Services() = saved;

        QCOMPARE(log, QStringList({QStringLiteral("captureView"), QStringLiteral("recording"),
                                   QStringLiteral("ports"), QStringLiteral("card"), QStringLiteral("login"),
                                   QStringLiteral("connections"), QStringLiteral("dictDefaults"),
                                   QStringLiteral("powerOff")}));
        // Compaction must shrink the file, the copy must equal the compacted file byte for byte,
        // and the copy must open with the database key and hold the PatientInfo table.
        QVERIFY(QFileInfo(db).size() < before);
        QCOMPARE(readAll(copy), readAll(db));
        sql::Database reopened;
        reopened.open(copy, DBPasswordBytes());
        QVERIFY(reopened.tableExists(QStringLiteral("PatientInfo")));
    }

    // Recordings still being compressed are finished right after the recording stops, as a step
    // of the notice of its own; with none pending the step is passed over.
    void pendingRecordingsAreFinishedFirst_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("compressions pending") << true;
        QTest::newRow("none") << false;
    }
    void pendingRecordingsAreFinishedFirst()
    {
        QFETCH(bool, pending);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        QStringList log;
        QList<int> told; // the percents of the compression step
        ShutdownHooks hooks;
        hooks.stopCaptureView = [&] { log << QStringLiteral("captureView"); };
        hooks.recordingsPending = [&] { return pending; };
        // Reports 40 through the progress callback it is given. The expected percents are -1 and
        // then 40, so the compression step is announced with -1 before this hook runs.
        hooks.finishRecordings = [&](const std::function<void(int)> &progress) {
            progress(40);
            log << QStringLiteral("compressions");
        };
        hooks.closeFootSwitchPorts = [&] { log << QStringLiteral("ports"); };
        // Only the compression step's percents are kept; the database steps report through the
        // same hook.
        hooks.progress = [&](int step, int percent) {
            if (step == ExitCompressingVideo)
                told << percent;
        };
        RunFormClose(hooks, ExitLeave, folder.file(QStringLiteral("DATA/DATA.qvd")),
                     folder.file(QStringLiteral("DATA/DBAutoBak.Bak")));
        // With compressions pending they run between stopping the capture view and closing the
        // ports; with none, the hook is skipped and the step reports nothing.
        if (pending) {
            QCOMPARE(log, (QStringList{QStringLiteral("captureView"), QStringLiteral("compressions"),
                                       QStringLiteral("ports")}));
            QCOMPARE(told, (QList<int>{-1, 40}));
        } else {
            QCOMPARE(log, (QStringList{QStringLiteral("captureView"), QStringLiteral("ports")}));
            QVERIFY(told.isEmpty());
        }
        QCOMPARE(ExitStepText(ExitCompressingVideo), QStringLiteral("正在压缩录像文件，请稍候 ..."));
    }

    void powerOffOnlyForChoiceThree_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("leave") << int(ExitLeave);
        QTest::newRow("backup") << int(ExitBackupAndLeave);
        QTest::newRow("power off") << int(ExitPowerOff);
    }
    void powerOffOnlyForChoiceThree()
    {
        QFETCH(int, method);
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        QStringList log;
        FakePower power;
        power.log = &log;
        const ServiceSet saved = Services();
        Services().power = &power;
        // Empty hooks leave every closing step unset; only the power fake can log, and only for
        // the power-off method. The copy must exist afterwards whichever method was chosen.
        RunFormClose({}, method, folder.file(QStringLiteral("DATA/DATA.qvd")),
                     folder.file(QStringLiteral("DATA/DBAutoBak.Bak")));
        Services() = saved;
        QCOMPARE(log.contains(QStringLiteral("powerOff")), method == ExitPowerOff);
        QVERIFY(QFile::exists(folder.file(QStringLiteral("DATA/DBAutoBak.Bak"))));
    }

    void exitKeepsTheCopyUnlessTheDatabaseIsSound_data()
    {
        QTest::addColumn<testing::Damage>("damage");
        QTest::newRow("truncated") << testing::Damage::Truncated;
        QTest::newRow("flipped byte in the last page") << testing::Damage::FlippedByteInLastPage;
        QTest::newRow("random bytes") << testing::Damage::RandomBytes;
        QTest::newRow("wrong key") << testing::Damage::WrongKey;
        QTest::newRow("zero bytes") << testing::Damage::Empty;
        QTest::newRow("only PatientInfo") << testing::Damage::OnlyPatientInfo;
        QTest::newRow("no user who may log in") << testing::Damage::NoLoginUser;
    }
    void exitKeepsTheCopyUnlessTheDatabaseIsSound()
    {
        // Compaction fails on each of these, or the file cannot serve the workstation at all; the
        // last good copy must survive the exit.
        QFETCH(testing::Damage, damage);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        // A damaged database next to a good, filled copy. After the exit, both files must be byte
        // for byte unchanged, and one error message must name the copy that was kept.
        testing::WriteDamagedDatabase(db, damage);
        testing::WriteFilledDatabase(copy);
        const QByteArray damaged = readAll(db);
        const QByteArray good = readAll(copy);

        RunFormClose({}, ExitLeave, db, copy);

        QCOMPARE(readAll(copy), good);
        QCOMPARE(readAll(db), damaged);
        QCOMPARE(services.messages.shown.size(), 1);
        QVERIFY(services.messages.shown[0].kind == ui::MessageKind::Error);
        QCOMPARE(services.messages.shown[0].text,
                 QStringLiteral("警告，系统数据库文件检查未通过，可能已经损坏，本次退出没有更新自动备份的数据库文件。"
                                "\r\r上一次的自动备份数据库文件仍然保留在：\r\r") + copy);
    }

    // A new installation has no automatic copy yet: an exit over a damaged database must not
    // send the clinic looking for one. It names the database a whole restore kept aside that the
    // next start would offer (the newest that passes its check), when there is one.
    void exitNamesOnlyACopyThatExists_data()
    {
        QTest::addColumn<QStringList>("safetyCopies");
        QTest::addColumn<QStringList>("damagedCopies");
        QTest::addColumn<QString>("named");
        QTest::newRow("nothing kept") << QStringList() << QStringList() << QString();
        QTest::newRow("kept by two restores")
            << QStringList{QStringLiteral("恢复前数据库_2024-03-09 10.00.00.dbbak"),
                           QStringLiteral("恢复前数据库_2024-03-10 08.30.00.dbbak")}
            << QStringList() << QStringLiteral("恢复前数据库_2024-03-10 08.30.00.dbbak");
        QTest::newRow("the newest kept is damaged")
            << QStringList{QStringLiteral("恢复前数据库_2024-03-09 10.00.00.dbbak")}
            << QStringList{QStringLiteral("恢复前数据库_2024-03-10 08.30.00.dbbak")}
            << QStringLiteral("恢复前数据库_2024-03-09 10.00.00.dbbak");
        QTest::newRow("only a damaged one kept")
            << QStringList() << QStringList{QStringLiteral("恢复前数据库_2024-03-10 08.30.00.dbbak")}
            << QString();
    }

    // An earlier automatic copy that fails its check as well is not called kept for use: the exit
    // says so and names the safety copy the next start would offer instead, when there is one.
    void exitCallsADamagedCopyUnusable_data()
    {
        QTest::addColumn<bool>("safetyCopyKept");
        QTest::newRow("a safety copy kept") << true;
        QTest::newRow("nothing kept") << false;
    }
    void exitCallsADamagedCopyUnusable()
    {
        QFETCH(bool, safetyCopyKept);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        QDir().mkpath(folder.file(QStringLiteral("DBBack")));
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        // A safety copy kept by a restore in the DBBack folder; the exit message names it only
        // when it exists.
        const QString safety = folder.file(QStringLiteral("DBBack/恢复前数据库_2024-03-10 08.30.00.dbbak"));
        testing::WriteDamagedDatabase(db, testing::Damage::FlippedByteInLastPage);
        // Both the database and the automatic copy are damaged, so the message calls the copy
        // unusable instead of kept, and the damaged copy is still not overwritten.
        testing::WriteDamagedDatabase(copy, testing::Damage::FlippedByteInLastPage);
        if (safetyCopyKept)
            testing::WriteFilledDatabase(safety);
        const QByteArray damagedCopy = readAll(copy);

        RunFormClose({}, ExitLeave, db, copy);

        QCOMPARE(readAll(copy), damagedCopy);
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].text,
                 QStringLiteral("警告，系统数据库文件检查未通过，可能已经损坏，本次退出没有更新自动备份的数据库文件。"
                                "\r\r上一次的自动备份数据库文件也无法使用：\r\r")
                     + QDir::toNativeSeparators(copy)
                     + (safetyCopyKept ? QStringLiteral("\r\r恢复数据前另存的系统数据库文件保留在：\r\r")
                                             + QDir::toNativeSeparators(safety)
                                       : QString()));
    }
    void exitNamesOnlyACopyThatExists()
    {
        QFETCH(QStringList, safetyCopies);
        QFETCH(QStringList, damagedCopies);
        QFETCH(QString, named);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        QDir().mkpath(folder.file(QStringLiteral("DBBack")));
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        testing::WriteDamagedDatabase(db, testing::Damage::FlippedByteInLastPage);
        // Good copies and damaged copies are written with the names each row gives. With two good
        // ones, the one whose name sorts later is named; when that one is damaged, the earlier
        // good one is named; with only damaged ones, no DBBack path appears.
        for (const QString &name : safetyCopies)
            testing::WriteFilledDatabase(folder.file(QStringLiteral("DBBack/") + name));
        for (const QString &name : damagedCopies)
            testing::WriteDamagedDatabase(folder.file(QStringLiteral("DBBack/") + name),
                                          testing::Damage::FlippedByteInLastPage);

        RunFormClose({}, ExitLeave, db, copy);

        // With no automatic copy present, the exit must not create one from the damaged database,
        // and it must not name the copy's path.
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(services.messages.shown.size(), 1);
        const QString text = services.messages.shown[0].text;
        QVERIFY2(!text.contains(QStringLiteral("自动备份数据库文件仍然保留在")), qPrintable(text));
        QVERIFY(!text.contains(copy));
        QVERIFY(text.startsWith(QStringLiteral("警告，系统数据库文件检查未通过")));
        QVERIFY(text.contains(QStringLiteral("系统中没有自动备份的数据库文件。")));
        if (named.isEmpty())
            QVERIFY(!text.contains(QStringLiteral("DBBack")));
        else
            QVERIFY2(text.endsWith(QDir::toNativeSeparators(folder.file(QStringLiteral("DBBack/") + named))),
                     qPrintable(text));
    }

    void exitWorkRunsOffTheUiThreadWithItsNotice()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        testing::WriteFilledDatabase(db);

        QWidget window;
        window.show();
        // The notice is owned by the shown window.
        TExitNotice notice(&window);
        // The UI thread's timer keeps counting only while the event loop runs during the work.
        std::atomic<int> ticks = 0;
        bool noticeSeen = false;
        QTimer timer;
        timer.setInterval(2);
        // Counts timer ticks on the UI thread and records whether the notice was ever visible
        // while they ran. The counter is atomic because the worker thread reads it.
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            noticeSeen = noticeSeen || notice.isVisible();
        });
        timer.start();
        QThread *workThread = nullptr;
        bool loopRanMeanwhile = false;
        QMutex mutex;
        QList<QPair<int, int>> steps;
        ShutdownHooks hooks;
        // The work is handed to the notice. Before doing it, the wrapper waits up to 5 s for three
        // more UI-thread ticks, which can only arrive if the event loop keeps running while the
        // worker waits.
        hooks.runOffUiThread = [&](const std::function<void()> &work) {
            notice.runOffUiThread([&] {
                workThread = QThread::currentThread();
                const int start = ticks;
                QDeadlineTimer deadline(5000);
                while (ticks < start + 3 && !deadline.hasExpired())
                    QThread::msleep(1);
                loopRanMeanwhile = ticks >= start + 3;
                work();
            });
        };
        // The progress hook may be called from the worker thread, so the step list is appended
        // under the mutex before it is passed to the notice.
        hooks.progress = [&](int step, int percent) {
            QMutexLocker lock(&mutex);
            steps.append({step, percent});
            notice.report(step, percent);
        };

        RunFormClose(hooks, ExitLeave, db, copy);

        // The work must run on another thread while the loop keeps turning, the notice must have
        // been visible during the work, and it must be hidden once the exit returns.
        QVERIFY(workThread && workThread != QThread::currentThread());
        QVERIFY(loopRanMeanwhile);
        QVERIFY(noticeSeen);
        QVERIFY(!notice.isVisible());
        // Steps run compacting, then checking, both with -1, and end with copying at 100.
        QCOMPARE(steps.first(), qMakePair(int(ExitCompacting), -1));
        QCOMPARE(steps.at(1), qMakePair(int(ExitChecking), -1));
        QCOMPARE(steps.last(), qMakePair(int(ExitCopying), 100));
        QCoreApplication::processEvents();
        QCOMPARE(notice.stepText(), QStringLiteral("正在备份系统数据库，请稍候 ..."));
        // A sound database is copied byte for byte and shows no message.
        QCOMPARE(readAll(copy), readAll(db));
        QVERIFY(services.messages.shown.isEmpty());
    }

    void programEndWaitsForTheClosingSteps()
    {
        // The login window's close ends the program in the middle of the closing steps; their
        // wait for the database work must not be cut short by it.
        int nestedResult = 0;
        // Runs inside the main event loop. While the ClosingStepsRunning guard lives, EndProgram
        // must not end the nested loop, which exits on its own with 7 after 20 ms. The main loop
        // then ends with 0.
        QTimer::singleShot(0, this, [&] {
            ClosingStepsRunning running;
            EndProgram();
            QEventLoop nested;
            QTimer::singleShot(20, &nested, [&] { nested.exit(7); });
            nestedResult = nested.exec();
        });
        // Bound to this test: left behind, it would end a later test's loop.
        QObject deadline;
        QTimer::singleShot(5000, &deadline, [] { QCoreApplication::exit(2); });
        // Returns 0 only if the program end takes effect after the nested loop is finished; the 5
        // s deadline gives 2 if it never does.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(nestedResult, 7);
    }

    void exitDialogAnswers()
    {
        // Without a backup folder the backup choice (button 2) is disabled, and the result is 4
        // before anything is chosen.
        TFrmExitMethod dialog(false);
        QCOMPARE(dialog.result(), 4);
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("sbExit2"))->isEnabled());
        dialog.findChild<QPushButton *>(QStringLiteral("sbExit3"))->click();
        QCOMPARE(dialog.result(), 3);
        // Rejecting resets the result to 4 even after choice 3.
        dialog.reject();
        QCOMPARE(dialog.result(), 4);
    }

    // Shown, the dialog takes the captions' digits as they are typed, without Alt, from the
    // main keys or the keypad; Alt with a digit still chooses, Esc cancels, a disabled way out
    // and a digit no caption carries leave the dialog open.
    void exitDialogKeys_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // 0: still open
        QTest::newRow("1") << true << int(Qt::Key_1) << 0 << 1;
        QTest::newRow("2") << true << int(Qt::Key_2) << 0 << 2;
        QTest::newRow("3 on the keypad") << true << int(Qt::Key_3) << int(Qt::KeypadModifier) << 3;
        QTest::newRow("4") << true << int(Qt::Key_4) << 0 << 4;
        QTest::newRow("Alt+3") << true << int(Qt::Key_3) << int(Qt::AltModifier) << 3;
        QTest::newRow("Esc") << true << int(Qt::Key_Escape) << 0 << 4;
        QTest::newRow("2 without a backup folder") << false << int(Qt::Key_2) << 0 << 0;
        QTest::newRow("5") << true << int(Qt::Key_5) << 0 << 0;
        QTest::newRow("Ctrl+1") << true << int(Qt::Key_1) << int(Qt::ControlModifier) << 0;
    }
    void exitDialogKeys()
    {
        QFETCH(bool, backup);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        // backup decides whether choice 2 is enabled; the key goes to whichever button has focus
        // once the dialog is shown and active.
        TFrmExitMethod dialog(backup);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QTRY_VERIFY(dialog.focusWidget());
        QVERIFY(qobject_cast<QPushButton *>(dialog.focusWidget()));
        QTest::keyClick(dialog.focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A caption's shortcut presses its button visibly: the click comes a moment later.
        if (expected == 0) {
            // A choice is clicked a moment after the key press, so the test waits 300 ms before
            // concluding that the dialog stayed open with result 4.
            QTest::qWait(300);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.result(), 4);
        } else {
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), expected);
        }
    }
};

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
