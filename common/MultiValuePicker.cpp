/*
 * Lays a line edit over a combo box so that the edit covers all but the arrow, and turns a pick in
 * the list into an appended entry in the edit. The user's pick arrives through activated() and
 * goes through AppendEntry, while setItems refills the list with signals blocked. The edit gets
 * key and double-click handling through this widget's event filter, and resizeEvent keeps the two
 * children's geometry in step.
 */
#include "common/MultiValuePicker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

MultiValuePicker::MultiValuePicker(const QString &editName, const QString &pickerName,
                                   QWidget *parent)
    : QWidget(parent), m_picker(new QComboBox(this)), m_edit(new QLineEdit(this))
{
    m_picker->setObjectName(pickerName);
    m_edit->setObjectName(editName);
    m_picker->setMaxVisibleItems(15);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Long entries (diagnoses, items) are shown whole in the list rather than cut off.
    m_picker->view()->setTextElideMode(Qt::ElideNone);
    // The edit is raised so it stays above the combo box that fills the same rectangle.
    m_edit->raise();
    m_edit->setMouseTracking(true);
    m_edit->installEventFilter(this);
    // Focus given to this widget goes to the edit.
    setFocusProxy(m_edit);

    // activated() comes only from the user's pick, never from filling the list by code.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { appendPicked(m_picker->itemText(index)); });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_edit->setToolTip(t); });
}

void MultiValuePicker::setItems(const QStringList &items)
{
    // Blocking signals keeps clearing and refilling from reporting changes of the current index.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    m_picker->addItems(items);
    // No entry appears chosen, so the list shows no selection until the user picks one.
    m_picker->setCurrentIndex(-1);
}

QString MultiValuePicker::text() const
{
    return m_edit->text();
}

void MultiValuePicker::setText(const QString &text)
{
    m_edit->setText(text);
}

QString MultiValuePicker::AppendEntry(const QString &text, const QString &item)
{
    // The containment test is a substring test: with text "高血压病", picking "高血压" leaves the text
    // unchanged.
    if (item.isEmpty() || text.contains(item))
        return text;
    if (text.isEmpty())
        return item;
    return text + QStringLiteral("，") + item;
}

void MultiValuePicker::appendPicked(const QString &item)
{
    const QString appended = AppendEntry(m_edit->text(), item);
    // Setting only on a real change avoids a textChanged signal, and so a tooltip update, for a
    // repeated pick.
    if (appended != m_edit->text())
        m_edit->setText(appended);
    m_edit->setFocus();
    m_edit->deselect();
    m_edit->setCursorPosition(int(m_edit->text().size()));
}

void MultiValuePicker::dropDown()
{
    if (!m_picker->isEnabled())
        return;
    m_picker->setFocus();
    m_picker->showPopup();
}

void MultiValuePicker::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    m_picker->setEnabled(!readOnly);
    // Read-only paints the edit's base with the list's disabled base colour in both active and
    // inactive groups; otherwise each group takes the list's own base colour.
    QPalette p = m_edit->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Base,
                   readOnly ? m_picker->palette().color(QPalette::Disabled, QPalette::Base)
                            : m_picker->palette().color(group, QPalette::Base));
    m_edit->setPalette(p);
}

QSize MultiValuePicker::sizeHint() const
{
    return m_picker->sizeHint();
}

void MultiValuePicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_picker->setGeometry(rect());
    QStyleOptionComboBox option;
    option.initFrom(m_picker);
    option.rect = m_picker->rect();
    // The style's arrow rectangle tells where the edit must stop so the arrow stays visible and
    // clickable.
    const QRect arrow = m_picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxArrow, m_picker);
    // When the style gives no usable arrow rectangle, 18 pixels are left free at the right end.
    const int editWidth = arrow.isValid() && arrow.left() > 0 ? arrow.left() : width() - 18;
    m_edit->setGeometry(0, 0, qMax(0, editWidth), height());
}

bool MultiValuePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // Down is always consumed, even while the list is disabled and dropDown does nothing.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
            dropDown();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            dropDown();
            // A double click is consumed only when the list opened; while read-only the edit still
            // gets it.
            return m_picker->isEnabled();
        }
    }
    return QWidget::eventFilter(watched, event);
}
