// The main window's backup command, its weekly backup and the backup before leaving.

#include "workstation/core/UMain.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "platform/ui/MessageService.h"
#include "common/Guarded.h"
#include "workstation/core/UDMMain.h"
#include "workstation/exchange/TemplateBackup.h"
#include "workstation/exchange/BackupLeftovers.h"
#include "workstation/exchange/UDataBakRestore.h"
#include "workstation/reports/VocabularyCommands.h"
#include "workstation/records/ExamRecordController.h"

#include <QDir>
#include <QTimer>
#include <QToolButton>

BackupContext TFrmMain::backupContext()
{
    BackupContext context;
    context.live = DMMain ? &DMMain->ADOConMain : nullptr;
    const QString main = DMMain ? DMMain->mainDatabasePath() : AppPath(QStringLiteral("DATA/DATA.qvd"));
    context.places.protectedFiles = {main, AppPath(QStringLiteral("DATA/DBAutoBak.Bak")),
                                     DMMain ? DMMain->printTempPath()
                                            : AppPath(QStringLiteral("DATA/PrintTempDB.qvd"))};
    context.places.picRoot = settings.PicBaseDir;
    context.places.videoRoot = settings.VideoBaseDir;
    context.places.notesFolder = AppPath(QStringLiteral("DATA"));
    context.backupDir = AppPath(QStringLiteral("DBBack"));
    context.repModDir = AppPath(QStringLiteral("RepMod"));
    if (backupClock)
        context.now = backupClock;
    // A whole restore replaces the file under the main connection: the open examination lets go of
    // it first, and everything reads the restored file afterwards.
    context.closeLive = [] {
        if (!DMMain)
            return;
        DMMain->ADOQryPatientInfo.close();
        DMMain->settings.close();
        DMMain->ADOConMain.close();
    };
    context.reopenLive = [] {
        if (DMMain)
            DMMain->openMainConnection();
    };
    return context;
}

void TFrmMain::reloadAfterRestore()
{
    if (!recordCommands)
        return;
    guarded([this] { recordCommands->reopenNearest(FCurrentExamNo); });
}

void TFrmMain::assembleBackup()
{
    // What an interrupted backup or restore left behind is finished or removed before anybody
    // registers or opens an examination.
    if (DMMain && DMMain->ADOConMain.isOpen())
        guarded([] { ClearBackupLeftovers(AppPath(QStringLiteral("DATA")), DMMain->ADOConMain); });
    guarded([] { ClearTemplateRestoreLeftovers(AppPath(QStringLiteral("RepMod"))); });

    connect(mxbDBBackReStore, &QToolButton::clicked, this, [this] {
        // Whether the save button is on screen says only which command group is open; the
        // question hangs on the save right and on unsaved changes.
        if (userMaySave() && mxbSavePatient->isEnabled()) {
            const int answer = AskYesNoCancel(
                QStringLiteral("当前患者的资料还未保存，您要保存吗？（备份/恢复操作将会断开与数据库的连接）\r\r"
                               "是 - 保存；否 - 不保存并退出； 取消 - 取消备份/恢复操作。"),
                QStringLiteral("请您确认"));
            if (answer == ui::Cancel)
                return;
            if (answer == ui::Yes) {
                bool saved = false;
                guarded([&] { saved = recordCommands && recordCommands->saveExam(); });
                if (!saved)
                    return; // the save command has said why; nothing is backed up half-saved
            }
        }
        TFrmDataBakRestore screen(backupContext(), this);
        screen.exec();
        // After a backup the open examination stays as it is, unsaved typing included.
        if (screen.restored())
            reloadAfterRestore();
        // The editors' vocabulary menu is read once; a restored vocabulary replaces it.
        if (screen.vocabularyRestored() && vocabulary)
            guarded([this] {
                vocabulary->freePopup();
                vocabulary->buildPopup();
            });
    });
    connect(tmAutoBak, &QTimer::timeout, this, &TFrmMain::tmAutoBakTimer);
}

BackupOutcome TFrmMain::BackupToAutoBakDir()
{
    const QString folder = settings.AutoBakDir.trimmed();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        BackupOutcome outcome;
        outcome.error = QStringLiteral("no backup folder");
        return outcome;
    }
    TFrmDataBakRestore screen(backupContext(), this);
    // The copies run on a worker while the screen shows them; the window behind waits.
    screen.setWindowModality(Qt::ApplicationModal);
    screen.show();
    return screen.BackupDatabaseTo(folder, QDir(folder).filePath(QStringLiteral("DATA.dbbak")));
}

void TFrmMain::tmAutoBakTimer()
{
    if (!tmAutoBak->isActive())
        return;
    const QDateTime now = backupClock ? backupClock() : QDateTime::currentDateTime();
    // Not while a backup or restore of the screen runs; the next tick within the minute tries
    // again.
    if (!WeeklyBackupDue(now, settings.AutoBakDay, settings.AutoBakTime) || BackupScreenBusy())
        return;
    // At most once per run, even when the backup takes longer than the minute.
    tmAutoBak->stop();
    if (settings.AutoBakDir.trimmed().isEmpty())
        return;
    const BackupOutcome outcome = BackupToAutoBakDir();
    if (outcome.ok())
        ShowInfo(QStringLiteral("数据自动备份完成！"));
    else
        ShowError(QStringLiteral("数据自动备份失败！\r\r请检查数据自动备份保存位置：\r\r") +
                  QDir::toNativeSeparators(settings.AutoBakDir) + BackupProblemsText(outcome));
}
