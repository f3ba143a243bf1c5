#include "platform/system/SessionBus.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QThreadPool>

namespace sys {

void ConnectSessionBusInBackground()
{
    // Platforms that show nothing (tests, the offscreen renderer) have no accessibility layer that
    // would connect.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // Qt keeps the connection, made or failed, for the whole process: later callers on any thread
    // get it at once, and a caller that comes while it is being made waits only for the rest.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

} // namespace sys
