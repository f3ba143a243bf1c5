#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

// A multi-value field: an edit lying over a drop-down list whose arrow shows at the edit's right
// end. The edit holds the text that is saved; picking an entry of the list appends it to the
// edit, joined with the full-width comma, unless the edit already contains it. Down arrow and a
// double click in the edit drop the list down while the list is enabled; the edit's tooltip is
// its current text, for values longer than the field.
class MultiValuePicker : public QWidget
{
    Q_OBJECT
public:
    // The names become the object names of the edit and of the list, so that screens and tests
    // find them as the window's own controls.
    MultiValuePicker(const QString &editName, const QString &pickerName, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QComboBox *picker() const { return m_picker; }

    void setItems(const QStringList &items);
    QString text() const;
    void setText(const QString &text);

    // The edit's new text when item is picked: the item alone into an empty edit, otherwise the
    // text, "，" and the item; unchanged when the item already occurs anywhere in the text (also
    // inside a longer entry), so that a pick never duplicates what is there.
    static QString AppendEntry(const QString &text, const QString &item);

    // Appends as above, then focuses the edit with the caret at the end and nothing selected.
    void appendPicked(const QString &item);
    // Focuses the list and drops it down; nothing while the list is disabled.
    void dropDown();

    // Only to look at: the edit is read-only and the list disabled, and the field is drawn as
    // the disabled list it lies on, as the other disabled lists of a form are.
    void setReadOnly(bool readOnly);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_picker;
    QLineEdit *m_edit;
};
