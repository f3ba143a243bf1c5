#include "platform/ui/WindowClass.h"

#include "platform/ui/WindowManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The instance part stays what the window system was given for the program: the name it was
// started under, unless the environment names it.
QByteArray instanceName()
{
    const QByteArray named = qgetenv("RESOURCE_NAME");
    if (!named.isEmpty())
        return named;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
}

void stateClass(QWidget *window)
{
    xcb_connection_t *connection = ui::X11Connection();
    if (!connection)
        return;
    const QByteArray value =
        instanceName() + '\0' + QCoreApplication::applicationName().toLocal8Bit() + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    xcb_flush(connection);
}

class WindowClassKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window is shown before the window system maps it: a desktop reads the class then.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !widget->testAttribute(Qt::WA_DontShowOnScreen))
                stateClass(widget);
        }
        return false;
    }
};

} // namespace

namespace ui {

void KeepWindowClassWithApplicationName()
{
    static QPointer<WindowClassKeeper> keeper;
    if (keeper || !QCoreApplication::instance())
        return;
    keeper = new WindowClassKeeper(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keeper);
}

QString WindowClassOf(const QWidget *window)
{
    xcb_connection_t *connection = ui::X11Connection();
    if (!connection || !window->windowHandle())
        return {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    // Instance and class, each ended by a zero byte.
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts.at(1)) : QString();
}

} // namespace ui
