#include "common/DatabaseFileCheck.h"

#include "common/Helpers.h"
#include "platform/ui/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool CopyDatabaseIntoPlace(const QString &copyPath, const QString &databasePath)
{
    // The copy goes through a temporary file, so a failed restore leaves no half database
    // that the next start would take for a good one.
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    return CopyFileSafely(copyPath, databasePath);
}

bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath,
                       const QString &questionCaption, const std::function<bool()> &beforeRestore)
{
    if (QFile::exists(databasePath))
        return true;

    if (QFile::exists(copyPath)) {
        const int answer = AskYesNoCancel(
            QStringLiteral("因系统数据库文件丢失，系统无法正确启动。\r\r"
                           "系统发现有一份自动备份的数据库文件，您想用这一文件恢复系统吗？") +
                QStringLiteral("\r") + QStringLiteral("\r") +
                QStringLiteral("是 - 使用自动备份文件恢复；否，取消 - 不恢复。"),
            questionCaption);
        if (answer != ui::Yes)
            return false;
        if ((beforeRestore && !beforeRestore()) || !CopyDatabaseIntoPlace(copyPath, databasePath)) {
            ShowError(QStringLiteral("系统数据库恢复失败！"));
            return false;
        }
        return true;
    }

    ShowError(QStringLiteral("错误，无法找到系统数据库文件：\r\r") + QDir::toNativeSeparators(databasePath) +
              QStringLiteral("\r") + QStringLiteral("\r") + QStringLiteral("系统无法正常启动！"));
    return false;
}
