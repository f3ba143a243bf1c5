/*
 * Builds a column of radio buttons whose ids are their item positions and keeps its own index.
 * Clicks update the index through the button group, and setItemIndex updates it through check();
 * both paths emit clicked().
 */
#include "platform/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int index, QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    if (caption.isEmpty()) {
        // Without a caption the group is just its buttons: no frame, no margins.
        setFlat(true);
        setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        layout->setContentsMargins(6, 4, 4, 4);
    }
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons.append(b);
        layout->addWidget(b);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_index = id;
        emit clicked();
    });
    // An out-of-range starting index leaves nothing checked. check() is called directly, so
    // construction emits no clicked().
    if (index >= 0 && index < count())
        check(index);
}

void RadioGroup::setItemIndex(int index)
{
    // Any index outside -1..count()-1 becomes -1: with three items, setItemIndex(5) clears the
    // selection and emits clicked() unless nothing was selected.
    if (index < -1 || index >= count())
        index = -1;
    if (index == m_index)
        return;
    check(index);
    emit clicked();
}

void RadioGroup::check(int index)
{
    // The index is stored before the buttons change, so itemIndex() is already right once the
    // buttons are checked.
    m_index = index;
    if (index >= 0) {
        m_buttons.at(index)->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button; lift the rule for the moment.
    m_group->setExclusive(false);
    for (QRadioButton *b : m_buttons)
        b->setChecked(false);
    m_group->setExclusive(true);
}

} // namespace ui
