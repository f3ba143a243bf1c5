#include "platform/ui/KeyboardFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

class KeyboardTaker final : public QObject
{
public:
    using QObject::QObject;

    // The windows given to TakeKeyboardWhenShown, latest last.
    QList<QPointer<QWidget>> windows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        // Before the window is mapped: the window system lets it take the focus once it is.
        if (event->type() == QEvent::Show && windows.contains(w))
            w->activateWindow();
        // The window that has the keyboard goes away. Once the window system has had its say
        // (a window manager gives the keyboard to the window below), it goes on from there when
        // nothing else of the program shows having it.
        if (event->type() == QEvent::Hide && w->isWindow() && w->windowHandle()
            && w->windowHandle() == QGuiApplication::focusWindow()) {
            QPointer<QWindow> below = w->windowHandle()->transientParent();
            QTimer::singleShot(0, this, [this, below] { passKeyboardOn(below); });
        }
        return false;
    }

private:
    void passKeyboardOn(QWindow *below)
    {
        if (const QWindow *focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
            return;
        QWidget *next = QApplication::activeModalWidget();
        if (!next && below && below->isVisible())
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->windowHandle() == below)
                    next = w;
        for (auto it = windows.crbegin(); !next && it != windows.crend(); ++it)
            if (*it && (*it)->isVisible())
                next = *it;
        if (next)
            next->activateWindow();
    }
};

} // namespace

void TakeKeyboardWhenShown(QWidget *window)
{
    // One for the application, gone with it.
    static QPointer<KeyboardTaker> taker;
    if (!taker) {
        taker = new KeyboardTaker(qApp);
        qApp->installEventFilter(taker);
    }
    taker->windows.removeAll(nullptr);
    taker->windows.append(window);
}

} // namespace ui
