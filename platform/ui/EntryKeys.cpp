/*
 * Event filter for entry fields. Focus gives a field the tooltip background as its base colour,
 * and losing focus sets white. Plain Return, Enter or Down moves the focus to the next
 * tab-focusable field of the same window.
 */
#include "platform/ui/EntryKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

namespace ui {

QColor EntryFocusColour()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

void EntryKeys::attach(QWidget *field)
{
    field->installEventFilter(this);
}

void EntryKeys::attach(const QList<QWidget *> &fields)
{
    for (QWidget *field : fields)
        attach(field);
}

bool EntryKeys::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QWidget *>(watched);
    if (!field)
        return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        QPalette p = field->palette();
        p.setColor(QPalette::Base,
                   event->type() == QEvent::FocusIn ? EntryFocusColour() : QColor(Qt::white));
        field->setPalette(p);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // With Shift, Ctrl or Alt held the key goes to the field, so Shift+Return still reaches it.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Down)
        return false;
    // Walks the focus chain at most once round; the loop stops on coming back to field.
    for (QWidget *next = field->nextInFocusChain(); next && next != field;
         next = next->nextInFocusChain()) {
        if (next->window() == field->window() && next->isEnabled() && next->isVisible()
            && (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy()) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // The key is consumed even when no next field qualifies.
    return true;
}

} // namespace ui
