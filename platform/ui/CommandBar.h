#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {

// The workstation's command bar: a column of collapsible groups, each a header over a page of
// large icon buttons. One group is open at a time (clicking a header opens it); a group whose
// buttons are all hidden hides its header too, so hiding buttons for rights leaves no empty group.
// A page with more buttons than it has room for scrolls (the wheel, or the arrow strips above and
// below it); it has no side scroll bar, which would take the width its buttons' captions need.
class CommandBar : public QWidget
{
    Q_OBJECT
public:
    explicit CommandBar(QWidget *parent = nullptr);

    void setCaption(const QString &caption);

    // Returns the group's index. The header button carries objectName.
    int addGroup(const QString &objectName, const QString &caption, const QIcon &icon = {});
    QToolButton *addButton(int group, const QString &objectName, const QString &caption,
                           const QString &hint, const QIcon &icon);

    int groupCount() const { return int(m_groups.size()); }
    QToolButton *groupHeader(int group) const;
    // Buttons of one group / of the whole bar, in order.
    QList<QToolButton *> buttons(int group) const;
    QList<QToolButton *> allButtons() const;

    void openGroup(int group);
    int openedGroup() const { return m_opened; }

signals:
    void groupOpened(int group);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Group
    {
        QToolButton *header = nullptr;
        QWidget *page = nullptr;
        QScrollArea *scroll = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
        QVBoxLayout *pageLayout = nullptr;
        QList<QToolButton *> buttons;
    };
    void updateGroupHeaders();
    void showOpened();
    void updateArrows(const Group &g);

    QLabel *m_caption = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<Group> m_groups;
    int m_opened = -1;
};

} // namespace ui
