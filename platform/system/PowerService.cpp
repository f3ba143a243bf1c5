#include "platform/system/PowerService.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace sys {

bool LogindPowerService::powerOff()
{
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"),
                          QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"),
                          QDBusConnection::systemBus());
    if (!logind.isValid())
        return false;
    // Not interactive: no authentication prompt is raised while the program is ending.
    const QDBusMessage reply = logind.call(QStringLiteral("PowerOff"), false);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace sys
