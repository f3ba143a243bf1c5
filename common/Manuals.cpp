/*
 * Opens a manual with the desktop and tells the user its expected path when that fails.
 */
#include "common/Manuals.h"

#include "common/Helpers.h"

#include <QDir>
#include <QFileInfo>

bool OpenManual(const QString &path)
{
    if (QFileInfo(path).isFile() && OpenWithShell(path))
        return true;
    ShowInfo(QStringLiteral("很抱歉，无法打开系统帮助文档：\r\r") + QDir::toNativeSeparators(path));
    return false;
}
