#include "workstation/core/Shutdown.h"

#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/system/PowerService.h"
#include "platform/ui/MessageService.h"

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

void RunFormClose(const ShutdownHooks &hooks, int exitMethod, const QString &databasePath,
                  const QString &copyPath)
{
    passOver("stopping the capture view", hooks.stopCaptureView);
    passOver("stopping the recording", hooks.stopRecording);
    passOver("closing the foot-switch ports", hooks.closeFootSwitchPorts);
    passOver("closing the capture card", hooks.closeCaptureCard);
    passOver("closing the login window", hooks.closeLogin);
    passOver("closing the connections", hooks.closeConnections);
    CompactDatabase(databasePath);
    passOver("freeing the dictionary defaults", hooks.freeDictDefaults);
    // The copy goes through a temporary file: an interrupted copy keeps the previous good one.
    if (QFile::exists(databasePath) && !CopyFileSafely(databasePath, copyPath))
        qCWarning(lcShutdown) << "automatic copy not written";
    if (exitMethod == ExitPowerOff && !Power().powerOff())
        qCWarning(lcShutdown) << "power-off request refused";
}
