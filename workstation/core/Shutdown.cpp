#include "workstation/core/Shutdown.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/system/PowerService.h"
#include "platform/ui/MessageService.h"
#include "workstation/core/StartupCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShutdown, "tarnix.shutdown", QtWarningMsg)

CloseQueryResult RunCloseQuery(const CloseQueryHooks &hooks)
{
    CloseQueryResult result;
    if (hooks.saveVisible && hooks.saveEnabled) {
        const int answer = AskYesNoCancel(SaveBeforeExitQuestion, QStringLiteral("请您确认"));
        if (answer == ui::Cancel)
            return result;
        if (answer == ui::Yes) {
            result.saveRan = true;
            if (!hooks.save || !hooks.save())
                return result; // the save command has said why; the examination stays open
        }
    }
    for (;;) {
        const int choice = hooks.showExitDialog ? hooks.showExitDialog() : ExitCancel;
        if (choice == ExitBackupAndLeave) {
            if (!hooks.backup || hooks.autoBakDir.trimmed().isEmpty()) {
                ShowInfo(NoBackupFolderMessage);
                continue;
            }
            if (!hooks.backup()) {
                ShowError(BackupFailedMessage);
                continue;
            }
        }
        if (choice == ExitLeave || choice == ExitBackupAndLeave || choice == ExitPowerOff) {
            if (hooks.freeVocabularyPopup)
                hooks.freeVocabularyPopup();
            result.allowClose = true;
            result.exitMethod = choice;
            return result;
        }
        result.exitMethod = ExitNone;
        return result;
    }
}

namespace {

int closingStepsDepth = 0;
bool endRequested = false;
bool programFailed = false;

} // namespace

void SetProgramFailed(bool failed)
{
    programFailed = failed;
}

int ProgramExitCode()
{
    return programFailed ? 1 : 0;
}

int RunProgramLoop()
{
    const int code = QCoreApplication::exec();
    // The loop ends the same way whatever the reason; a failed start is told by its flag.
    return code != 0 ? code : ProgramExitCode();
}

void EndProgram()
{
    if (closingStepsDepth > 0)
        endRequested = true;
    else
        QCoreApplication::quit();
}

ClosingStepsRunning::ClosingStepsRunning()
{
    ++closingStepsDepth;
}

ClosingStepsRunning::~ClosingStepsRunning()
{
    if (--closingStepsDepth == 0 && endRequested) {
        endRequested = false;
        // After the close handler has returned, so the window's close is complete.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

namespace {

void passOver(const char *step, const std::function<void()> &fn)
{
    if (!fn)
        return;
    try {
        fn();
    } catch (const std::exception &e) {
        qCWarning(lcShutdown) << step << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcShutdown) << step << "failed";
    }
}

} // namespace

bool CompactDatabase(const QString &databasePath)
{
    try {
        sql::Database db;
        db.open(databasePath, DBPasswordBytes());
        db.vacuum();
        return true;
    } catch (const sql::SqlError &e) {
        qCWarning(lcShutdown) << "compaction failed:" << e.message();
        return false;
    }
}

QString ExitStepText(int step)
{
    switch (step) {
    case ExitCompacting:
        return QStringLiteral("正在整理系统数据库，请稍候 ...");
    case ExitChecking:
        return QStringLiteral("正在检查系统数据库，请稍候 ...");
    case ExitCompressingVideo:
        return QStringLiteral("正在压缩录像文件，请稍候 ...");
    default:
        return QStringLiteral("正在备份系统数据库，请稍候 ...");
    }
}

ExitDatabaseOutcome CompactCheckAndCopy(const QString &databasePath, const QString &copyPath,
                                        const std::function<void(int, int)> &progress)
{
    const auto tell = [&](int step, int percent) {
        if (progress)
            progress(step, percent);
    };
    ExitDatabaseOutcome outcome;
    tell(ExitCompacting, -1);
    // A file that cannot serve the workstation (empty, without its tables or users) is left
    // exactly as it is, for whoever looks into it.
    const DatabaseFitness fitness = DatabaseFileFitness(databasePath, DatabaseUse::Workstation, false);
    if (!fitness.usable()) {
        outcome.problem = fitness.reason;
        qCWarning(lcShutdown) << "database unusable, automatic copy kept:" << fitness.reason;
        return outcome;
    }
    outcome.compacted = CompactDatabase(databasePath);
    // A file that does not open, fails the check or lacks the program's tables or users must
    // never replace the last good copy: the next start offers that copy when the database turns
    // out damaged.
    tell(ExitChecking, -1);
    outcome.problem = DatabaseFileFitness(databasePath, DatabaseUse::Workstation, true).reason;
    if (!outcome.problem.isEmpty()) {
        qCWarning(lcShutdown) << "database failed the check, automatic copy kept:"
                              << outcome.problem.left(400);
        return outcome;
    }
    tell(ExitCopying, 0);
    // The copy goes through a temporary file: an interrupted copy keeps the previous good one.
    outcome.copied = CopyFileSafely(databasePath, copyPath, [&](qint64 done, qint64 total) {
        tell(ExitCopying, total > 0 ? int(done * 100 / total) : -1);
    });
    if (!outcome.copied)
        qCWarning(lcShutdown) << "automatic copy not written";
    return outcome;
}

void RunFormClose(const ShutdownHooks &hooks, int exitMethod, const QString &databasePath,
                  const QString &copyPath)
{
    passOver("stopping the capture view", hooks.stopCaptureView);
    passOver("stopping the recording", hooks.stopRecording);
    if (hooks.finishRecordings && hooks.recordingsPending && hooks.recordingsPending()) {
        const std::function<void()> finish = [&] {
            hooks.finishRecordings([&](int percent) {
                if (hooks.progress)
                    hooks.progress(ExitCompressingVideo, percent);
            });
        };
        if (hooks.progress)
            hooks.progress(ExitCompressingVideo, -1);
        if (hooks.runOffUiThread)
            hooks.runOffUiThread(finish);
        else
            finish();
    }
    passOver("closing the foot-switch ports", hooks.closeFootSwitchPorts);
    passOver("closing the capture card", hooks.closeCaptureCard);
    passOver("closing the login window", hooks.closeLogin);
    passOver("closing the connections", hooks.closeConnections);
    ExitDatabaseOutcome outcome;
    // Without an automatic copy, the message names the copy the next start would offer: a safety
    // copy that failed its check is no way back. Looked for here, off the window's thread, as
    // that check reads every page.
    // The copy the next start would offer, looked for (every page of each candidate checked)
    // only when this exit could not write the automatic copy.
    OfferedCopy offered;
    const std::function<void()> work = [&] {
        outcome = CompactCheckAndCopy(databasePath, copyPath, hooks.progress);
        if (!outcome.copied && QFile::exists(databasePath))
            offered = CopyToOffer(copyPath);
    };
    if (hooks.runOffUiThread)
        hooks.runOffUiThread(work);
    else
        work();
    passOver("freeing the dictionary defaults", hooks.freeDictDefaults);
    if (!outcome.copied && QFile::exists(databasePath)) {
        const bool damaged = !outcome.problem.isEmpty();
        const QString safetyCopy = offered.path.isEmpty() || offered.automatic
                                       ? QString()
                                       : SafetyCopyKeptMessage + QDir::toNativeSeparators(offered.path);
        if (offered.automatic)
            ShowError((damaged ? CopyKeptDamagedMessage : CopyFailedMessage) + QDir::toNativeSeparators(copyPath));
        else if (offered.copyPresent)
            ShowError((damaged ? CopyUnusableDamagedMessage : CopyUnusableFailedMessage)
                      + QDir::toNativeSeparators(copyPath) + safetyCopy);
        else
            ShowError((damaged ? NoCopyDamagedMessage : NoCopyFailedMessage) + safetyCopy);
    }
    if (exitMethod == ExitPowerOff && !Power().powerOff())
        qCWarning(lcShutdown) << "power-off request refused";
}
