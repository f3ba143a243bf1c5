/*
 * Talks to fcitx5's controller over the session bus through one interface object made at first
 * use. Each public call asks AvailableInputMethods again, so the list is read fresh every time.
 * Display names go out to callers and unique names go back to SetCurrentIM. A method whose unique
 * name starts with "keyboard-" serves as the plain keyboard when nothing better is found.
 */
#include "platform/system/InputMethodService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIme, "tarnix.ime", QtWarningMsg)

namespace sys {

namespace {

QDBusInterface *controller()
{
    static QDBusInterface iface(QStringLiteral("org.fcitx.Fcitx5"),
                                QStringLiteral("/controller"),
                                QStringLiteral("org.fcitx.Fcitx.Controller1"),
                                QDBusConnection::sessionBus());
    // Callers get null while the interface is not valid and then list nothing or switch nothing.
    return iface.isValid() ? &iface : nullptr;
}

} // namespace

QList<DBusInputMethodService::Method> DBusInputMethodService::methods()
{
    QList<Method> list;
    QDBusInterface *c = controller();
    if (!c)
        return list;
    // AvailableInputMethods returns a(ssssssb): unique name, display name, icon, label,
    // language, addon, configurable.
    const QDBusMessage reply = c->call(QStringLiteral("AvailableInputMethods"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    const auto arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString unique, display, icon, label, language, addon;
        bool configurable = false;
        arg.beginStructure();
        // All seven fields are read so the stream stays at the next structure; only the first two
        // are kept.
        arg >> unique >> display >> icon >> label >> language >> addon >> configurable;
        arg.endStructure();
        list.append({unique, display});
    }
    arg.endArray();
    return list;
}

QStringList DBusInputMethodService::installed()
{
    QStringList names;
    for (const Method &m : methods())
        names << m.displayName;
    return names;
}

QString DBusInputMethodService::defaultMethod()
{
    const QList<Method> all = methods();
    for (const Method &m : all)
        if (m.uniqueName.startsWith(QLatin1String("keyboard-")))
            return m.displayName;
    return all.isEmpty() ? QString() : all.constFirst().displayName;
}

void DBusInputMethodService::activate(const QString &name)
{
    QDBusInterface *c = controller();
    if (!c)
        return;
    QString target;
    QString fallback;
    for (const Method &m : methods()) {
        // Each match overwrites target, so with repeated display names the last one wins.
        if (m.displayName == name)
            target = m.uniqueName;
        if (fallback.isEmpty() && m.uniqueName.startsWith(QLatin1String("keyboard-")))
            fallback = m.uniqueName;
    }
    // A name not offered, empty included, switches to the first keyboard entry; with none, nothing
    // is switched.
    if (target.isEmpty())
        target = fallback;
    if (!target.isEmpty()) {
        c->call(QStringLiteral("SetCurrentIM"), target);
        qCDebug(lcIme) << "activated" << target;
    }
}

} // namespace sys
