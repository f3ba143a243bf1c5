/*
 * Draws and sizes each cell of a thumbnail strip. sizeHint adds the red selection frame, the
 * borders and one caption line to the picture box, and paint draws in that same geometry. Both
 * rely on thumbBox, which centres the box horizontally in the cell and puts it SelectionWidth
 * below the cell's top, leaving room for the frame above it. The picture comes from
 * DecorationRole, the selection state from SelectedRole and the caption from DisplayRole.
 */
#include "common/imaging/ThumbDelegate.h"

#include "common/imaging/ThumbStripModel.h"

#include <QPainter>

ThumbDelegate::ThumbDelegate(int horizBorder, int vertBorder, QObject *parent)
    : ThumbDelegate(ThumbStripModel::ThumbSize, horizBorder, vertBorder, false, parent)
{
}

ThumbDelegate::ThumbDelegate(QSize thumbSize, int horizBorder, int vertBorder, bool wholeCaptions,
                             QObject *parent)
    : QStyledItemDelegate(parent), m_thumbSize(thumbSize), m_horizBorder(horizBorder),
      m_vertBorder(vertBorder), m_wholeCaptions(wholeCaptions)
{
}

QFont ThumbDelegate::captionFont()
{
    return QFont(QStringLiteral("宋体"), 9);
}

QRect ThumbDelegate::thumbBox(const QRect &cell) const
{
    // Worked example: a cell 100 wide at x = 0 with an 80-wide box gives a box left of 10 and a
    // box top 3 pixels below the cell's top.
    return QRect(QPoint(cell.left() + (cell.width() - m_thumbSize.width()) / 2, cell.top() + SelectionWidth),
                 m_thumbSize);
}

QSize ThumbDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics metrics(captionFont());
    // The box plus the frame and a border on each side. For an 80-wide box and horizBorder 4 that
    // is 80 + 2 × (3 + 4) = 94.
    int width = m_thumbSize.width() + 2 * (SelectionWidth + m_horizBorder);
    // A whole caption keeps the width of two spaces from its neighbours.
    if (m_wholeCaptions)
        width = std::max(width, metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString())
                                    + 2 * (m_horizBorder + metrics.horizontalAdvance(QLatin1Char(' '))));
    // The height is the box, the frame above and below it, one caption line and vertBorder below;
    // no border is added above.
    return QSize(width, m_thumbSize.height() + 2 * SelectionWidth + metrics.height() + m_vertBorder);
}

void ThumbDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    painter->save();
    const QRect box = thumbBox(option.rect);
    const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
    if (!thumb.isNull()) {
        // A picture smaller than the box is centred in it. Integer division puts an odd spare
        // pixel on the right or bottom side.
        const QPoint at(box.left() + (box.width() - thumb.width()) / 2,
                        box.top() + (box.height() - thumb.height()) / 2);
        painter->drawImage(at, thumb);
    } else {
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        // No picture yet: a light grey outline of the box. Shrinking by one pixel keeps the
        // 1-pixel outline inside the box, since drawRect draws one pixel beyond the width and
        // height.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (index.data(ThumbStripModel::SelectedRole).toBool()) {
        const int w = SelectionWidth;
        // The frame is the box grown by w on every side. The four bands are filled just inside the
        // frame's edges, so they surround the picture without covering it. QRect's bottom and
        // right are inclusive, hence the + 1.
        const QRect frame = box.adjusted(-w, -w, w, w);
        painter->fillRect(QRect(frame.topLeft(), QSize(frame.width(), w)), Qt::red);
        painter->fillRect(QRect(frame.left(), frame.bottom() - w + 1, frame.width(), w), Qt::red);
        painter->fillRect(QRect(frame.topLeft(), QSize(w, frame.height())), Qt::red);
        painter->fillRect(QRect(frame.right() - w + 1, frame.top(), w, frame.height()), Qt::red);
    }
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    // On one baseline below the box, unclipped: a caption in two fonts (Chinese and Latin) may
    // stand taller than the caption font's own line.
    const QString caption = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                               Qt::ElideRight, option.rect.width());
    const int left = option.rect.left() + (option.rect.width() - metrics.horizontalAdvance(caption)) / 2;
    painter->setFont(font);
    painter->setPen(Qt::black);
    // The baseline is the first row below the box's frame plus the font's ascent. The caption was
    // elided to the cell's width and centred in the cell, not in the box.
    painter->drawText(QPoint(left, box.bottom() + 1 + SelectionWidth + metrics.ascent()), caption);
    // Undoes the pen and font set above, so each item starts from the painter state it was given.
    painter->restore();
}
