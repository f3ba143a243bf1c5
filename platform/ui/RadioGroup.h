#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

namespace ui {

// A captioned group of radio buttons with one item index (-1: none). A click on an item and a
// change of the index from code both emit clicked(), so the handler runs either way.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    // `index` is the item selected at first, without a click.
    RadioGroup(const QString &caption, const QStringList &items, int index = -1, QWidget *parent = nullptr);

    int itemIndex() const { return m_index; }
    // Selects item `index` (-1 clears the selection) and emits clicked() when it changed.
    void setItemIndex(int index);
    int count() const { return int(m_buttons.size()); }
    QRadioButton *button(int index) const { return m_buttons.value(index); }

signals:
    void clicked();

private:
    void check(int index);

    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
    int m_index = -1;
};

} // namespace ui
