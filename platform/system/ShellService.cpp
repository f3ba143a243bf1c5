/*
 * Opens an existing local file with the desktop's default handler; empty names and missing paths
 * return false.
 */
#include "platform/system/ShellService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace sys {

bool DesktopShellService::open(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace sys
