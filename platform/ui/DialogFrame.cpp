#include "platform/ui/DialogFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QWindow>

namespace {

class FixAtFirstShow final : public QObject
{
public:
    explicit FixAtFirstShow(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The Show event comes after the layout has set the window's size and before the window
        // system maps it, so the window manager sees a fixed size from the start.
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            window->setFixedSize(window->size());
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

class PlainMnemonics final : public QObject
{
public:
    explicit PlainMnemonics(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The key reaches the dialog when the focused control left it unused.
        if (watched != parent() || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held != Qt::NoModifier || key->key() == 0 || key->key() >= Qt::Key_Escape)
            return false;
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
            return false;
        const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key->key())));
        const auto buttons = static_cast<QWidget *>(watched)->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (b->window() != watched || !b->isVisible() || !b->isEnabled())
                continue;
            if (QKeySequence::mnemonic(b->text()) == wanted) {
                b->click();
                return true;
            }
        }
        return false;
    }
};

QMargins widest(const QMargins &a, const QMargins &b)
{
    return QMargins(qMax(a.left(), b.left()), qMax(a.top(), b.top()), qMax(a.right(), b.right()),
                    qMax(a.bottom(), b.bottom()));
}

constexpr char PlacedMark[] = "_ui_placed";
constexpr char DesktopMark[] = "_ui_desktop";
constexpr char OverMark[] = "_ui_over";

class DialogCentring final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow() || dialog->windowState() & Qt::WindowFullScreen)
            return false;
        switch (type) {
        case QEvent::Hide:
            // Placed here, not by the dialog: the next showing places it again.
            if (dialog->property(PlacedMark).toBool()) {
                dialog->setProperty(PlacedMark, QVariant());
                dialog->setAttribute(Qt::WA_Moved, false);
            }
            return false;
        case QEvent::WindowActivate:
            // On screen now, framed: the first window of a program had its frame only guessed.
            if (dialog == m_placed && !(dialog->windowState() & Qt::WindowMaximized)
                && ui::FrameMargins(dialog) != m_guessedFrame)
                place(dialog);
            m_placed = nullptr;
            return false;
        default:
            break;
        }
        // A dialog whose code gave it a position keeps it.
        if (m_showing.contains(dialog) || dialog->testAttribute(Qt::WA_Moved))
            return false;
        // The dialog handles its showing first: a message box takes its final size there, and
        // Qt places it by its guess of the frame. Then it is placed here, before it is mapped.
        m_showing.insert(dialog);
        QCoreApplication::sendEvent(dialog, event);
        m_showing.remove(dialog);
        place(dialog);
        dialog->setProperty(PlacedMark, true);
        m_placed = dialog;
        m_guessedFrame = ui::FrameMargins(dialog);
        return true;
    }

private:
    // The window a dialog is centred over: the one named for it, its parent's, else the
    // window that was active when it opened (as Qt does for a dialog without a parent); none
    // for a dialog centred on the desktop.
    static const QWidget *centredOver(const QDialog *dialog)
    {
        if (dialog->property(DesktopMark).toBool())
            return nullptr;
        const QWidget *over = qobject_cast<QWidget *>(dialog->property(OverMark).value<QObject *>());
        if (!over && dialog->parentWidget())
            over = dialog->parentWidget()->window();
        if (!over)
            over = QApplication::activeWindow();
        return over && over != dialog && over->isVisible() ? over->window() : nullptr;
    }

    static void place(QDialog *dialog)
    {
        const QWidget *parent = centredOver(dialog);
        const QScreen *screen = parent ? parent->screen() : dialog->screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QMargins frame = ui::FrameMargins(dialog);
        if (dialog->windowState() & Qt::WindowMaximized) {
            // A window manager maximises it; without one it would keep its design size. Giving it
            // a geometry clears the state, which it keeps.
            const Qt::WindowStates state = dialog->windowState();
            dialog->setGeometry(area - frame);
            dialog->setWindowState(state);
            return;
        }
        // Nor is a dialog larger than the work area when it need not be.
        const QSize room = (area - frame).size().expandedTo(dialog->minimumSize());
        if (dialog->width() > room.width() || dialog->height() > room.height())
            dialog->resize(dialog->size().boundedTo(room));
        ui::CentreFrame(dialog, parent ? parent->frameGeometry().center() : area.center(), area);
    }

    QSet<QObject *> m_showing;
    QPointer<QDialog> m_placed;
    QMargins m_guessedFrame;
};

} // namespace

void SetFixedDialogFrame(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    FixSizeWhenShown(dialog);
}

void FixSizeWhenShown(QWidget *window)
{
    new FixAtFirstShow(window);
}

namespace ui {

void PressButtonsByPlainMnemonics(QWidget *dialog)
{
    new PlainMnemonics(dialog);
}

QMargins FrameMargins(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow *own = window->windowHandle(); own && own->isVisible()) {
        const QMargins m = own->frameMargins();
        if (!m.isNull())
            return m;
    }
    QMargins margins;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        const QWindow *handle = other->windowHandle();
        if (other != window && handle && handle->isVisible())
            margins = widest(margins, handle->frameMargins());
    }
    return margins;
}

void CentreFrame(QWidget *window, const QPoint &centre, const QRect &area)
{
    const QMargins m = FrameMargins(window);
    const QSize frame = window->size().grownBy(m);
    QPoint topLeft(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - frame.width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - frame.height())));
    // A window's position is that of its frame, yet a window that is being shown is moved by
    // the position of its inside, with the frame Qt already knows of (none until it is on screen).
    QPoint position = topLeft;
    if (window->testAttribute(Qt::WA_WState_Visible))
        position += QPoint(m.left(), m.top()) - (window->geometry().topLeft() - window->pos());
    window->move(position);
}

void CentreOnDesktop(QDialog *dialog)
{
    dialog->setProperty(DesktopMark, true);
}

void CentreOver(QDialog *dialog, QWidget *window)
{
    dialog->setProperty(OverMark, QVariant::fromValue<QObject *>(window));
    if (window)
        QObject::connect(window, &QObject::destroyed, dialog,
                         [dialog] { dialog->setProperty(OverMark, QVariant()); });
}

void CentreDialogs()
{
    static QPointer<DialogCentring> installed;
    if (installed || !qApp)
        return;
    installed = new DialogCentring(qApp);
    qApp->installEventFilter(installed);
}

int WholeTitleWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height() + 16;
}

} // namespace ui
