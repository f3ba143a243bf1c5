#pragma once

#include <QFont>
#include <QSize>
#include <QStyledItemDelegate>

// One thumbnail of a ThumbStripModel: the picture centred in its box, a red frame round the box
// when selected, the caption below in "宋体" 9 pt. The strip of the main window, the image
// editor's strip and the search screen's row of thumbnails draw their items alike.
class ThumbDelegate final : public QStyledItemDelegate
{
public:
    static constexpr int SelectionWidth = 3;

    // horizBorder / vertBorder: space left beside and below each item; the box is the main
    // strip's (ThumbStripModel::ThumbSize).
    ThumbDelegate(int horizBorder, int vertBorder, QObject *parent = nullptr);
    // A box of another size. With wholeCaptions a cell is as wide as its caption needs, so that
    // no caption is cut (the view then must not take every item's size from the first).
    ThumbDelegate(QSize thumbSize, int horizBorder, int vertBorder, bool wholeCaptions,
                  QObject *parent = nullptr);

    static QFont captionFont();
    QRect thumbBox(const QRect &cell) const;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QSize m_thumbSize;
    int m_horizBorder;
    int m_vertBorder;
    bool m_wholeCaptions = false;
};
