#include "common/imaging/ThumbListView.h"

#include "common/imaging/ThumbStripModel.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>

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
    // Qt lays the whole list out again after any change of its items, and repaints all of it
    // for a change of more than one row. A change of pictures or of the selection leaves every
    // cell's size as it was: only the changed cells are painted again (for new pictures only
    // where the pictures are drawn). A caption can change a cell's size and takes Qt's way, as
    // do long runs (one repaint costs less than finding their cells) and changes the
    // accessibility layer must hear of.
    constexpr int MostRowsByCell = 64;
    const int first = topLeft.row(), last = bottomRight.row();
    const bool sizesKept = !roles.isEmpty() && !roles.contains(Qt::DisplayRole)
                           && !roles.contains(Qt::SizeHintRole) && !roles.contains(Qt::FontRole);
    if (!sizesKept || !topLeft.isValid() || !bottomRight.isValid() || !isVisible()
        || last - first >= MostRowsByCell || QAccessible::isActive()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const bool picturesOnly = std::all_of(roles.begin(), roles.end(), [](int role) {
        return role == Qt::DecorationRole || role == ThumbStripModel::OriginalSizeRole
               || role == ThumbStripModel::DecodedRole || role == ThumbStripModel::DecodeFailedRole;
    });
    const QRect area = viewport()->rect();
    QRegion dirty;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        dirty += (picturesOnly ? pictureRect(index) : visualRect(index)).intersected(area);
    }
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
