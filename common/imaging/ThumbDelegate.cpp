#include "common/imaging/ThumbDelegate.h"

#include "common/imaging/ThumbStripModel.h"

#include <QPainter>

ThumbDelegate::ThumbDelegate(int horizBorder, int vertBorder, QObject *parent)
    : QStyledItemDelegate(parent), m_horizBorder(horizBorder), m_vertBorder(vertBorder)
{
}

QFont ThumbDelegate::captionFont()
{
    return QFont(QStringLiteral("宋体"), 9);
}

QRect ThumbDelegate::thumbBox(const QRect &cell)
{
    const QSize size = ThumbStripModel::ThumbSize;
    return QRect(QPoint(cell.left() + (cell.width() - size.width()) / 2, cell.top() + SelectionWidth),
                 size);
}

QSize ThumbDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const QFontMetrics metrics(captionFont());
    return QSize(ThumbStripModel::ThumbSize.width() + 2 * (SelectionWidth + m_horizBorder),
                 ThumbStripModel::ThumbSize.height() + 2 * SelectionWidth + metrics.height()
                     + m_vertBorder);
}

void ThumbDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    painter->save();
    const QRect box = thumbBox(option.rect);
    const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
    if (!thumb.isNull()) {
        const QPoint at(box.left() + (box.width() - thumb.width()) / 2,
                        box.top() + (box.height() - thumb.height()) / 2);
        painter->drawImage(at, thumb);
    } else {
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (index.data(ThumbStripModel::SelectedRole).toBool()) {
        const int w = SelectionWidth;
        const QRect frame = box.adjusted(-w, -w, w, w);
        painter->fillRect(QRect(frame.topLeft(), QSize(frame.width(), w)), Qt::red);
        painter->fillRect(QRect(frame.left(), frame.bottom() - w + 1, frame.width(), w), Qt::red);
        painter->fillRect(QRect(frame.topLeft(), QSize(w, frame.height())), Qt::red);
        painter->fillRect(QRect(frame.right() - w + 1, frame.top(), w, frame.height()), Qt::red);
    }
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const QRect textRect(option.rect.left(), box.bottom() + 1 + SelectionWidth, option.rect.width(),
                         metrics.height());
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                         textRect.width()));
    painter->restore();
}
