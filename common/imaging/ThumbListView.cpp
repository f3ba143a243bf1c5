#include "common/imaging/ThumbListView.h"

#include "common/imaging/ThumbStripModel.h"

#include <QAccessible>
#include <QScrollBar>

ThumbListView::ThumbListView(QWidget *parent) : QListView(parent), m_model(new ThumbStripModel(this))
{
    setModel(m_model);
    // The model keeps the selection: the view's own selection, editing and dragging are off.
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    m_visibleFirstTimer.setSingleShot(true);
    m_visibleFirstTimer.setInterval(0);
    connect(&m_visibleFirstTimer, &QTimer::timeout, this, &ThumbListView::decodeVisibleFirst);
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, &m_visibleFirstTimer, qOverload<>(&QTimer::start));
}

void ThumbListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_visibleFirstTimer.start();
}

void ThumbListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    // Qt repaints the whole viewport for a change of more than one row. The strip changes runs
    // of rows (a batch of thumbnails, a selection), often a few of many in sight: only their
    // cells are painted again. Long runs take Qt's way, whose one repaint costs less than
    // finding their cells; so do changes the accessibility layer must hear of.
    constexpr int MostRowsByCell = 64;
    const int first = topLeft.row(), last = bottomRight.row();
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() || !isVisible()
        || last - first >= MostRowsByCell || QAccessible::isActive()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QRect area = viewport()->rect();
    QRegion dirty;
    for (int row = first; row <= last; ++row)
        dirty += visualRect(m_model->index(row)).intersected(area);
    viewport()->update(dirty);
}

void ThumbListView::decodeVisibleFirst()
{
    if (m_model->pendingDecodes() == 0)
        return;
    const QRect area = viewport()->rect();
    const QModelIndex first = indexAt(area.topLeft() + QPoint(1, 1));
    if (!first.isValid())
        return;
    // The last cell in sight lies at the end of the flow: the bottom of a column, the right of a
    // row, the bottom right of a grid.
    QPoint end(area.right() - 1, area.bottom() - 1);
    if (!isWrapping())
        (flow() == QListView::TopToBottom ? end.rx() : end.ry()) = 1;
    const QModelIndex last = indexAt(end);
    m_model->prioritizeRows(first.row(), last.isValid() ? last.row() : m_model->count() - 1);
}
