#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QWidget;

namespace ui {

// The colour of the entry field that has the focus: the system's information colour.
QColor EntryFocusColour();

// The entry handlers of a form's text fields: a field turns the information colour when it
// gets the focus and white when it loses it, and Enter or Down moves the focus on to the next
// control of the form that takes it (read-only fields too, so the keys step through them).
class EntryKeys final : public QObject
{
    Q_OBJECT
public:
    explicit EntryKeys(QObject *parent = nullptr) : QObject(parent) {}

    void attach(QWidget *field);
    void attach(const QList<QWidget *> &fields);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ui
