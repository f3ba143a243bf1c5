#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// One thumbnail of a ThumbStripModel: the picture centred in its box, a red frame round the box
// when selected, the caption below in "宋体" 9 pt. The strip of the main window and the search
// screen's row of thumbnails draw their items alike.
class ThumbDelegate final : public QStyledItemDelegate
{
public:
    static constexpr int SelectionWidth = 3;

    // horizBorder / vertBorder: space left beside and below each item.
    ThumbDelegate(int horizBorder, int vertBorder, QObject *parent = nullptr);

    static QFont captionFont();
    static QRect thumbBox(const QRect &cell);

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    int m_horizBorder;
    int m_vertBorder;
};
