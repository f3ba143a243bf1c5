/*
 * Keeps a list of image files whose thumbnails are decoded on a thread pool. Adding items pushes
 * jobs onto the shared ThumbDecodeQueue. Workers take jobs from its front, decode and fit the
 * pictures, and put the results in `ready`, waking the UI thread with a queued call to
 * resultsReady. resultsReady delivers at most once per DeliveryIntervalMs through deliverReady,
 * except for the last pictures of a filling. Results, jobs and the selection refer to items by id,
 * not by row, so rows removed or inserted meanwhile do not misplace them. m_pending counts the
 * items still awaiting a picture, and cancelDecodes swaps in a fresh queue whose identity lets
 * late results of the old one be ignored.
 */
#include "common/imaging/ThumbStripModel.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

namespace {

// One frame of a 60 Hz screen: thumbnails decoded meanwhile are delivered together.
constexpr int DeliveryIntervalMs = 16;

// What each kind of change touches; views lay the items out again only where a caption changed.
const QList<int> CaptionRoles{Qt::DisplayRole, Qt::ToolTipRole};
// ThumbListView repaints only the picture area of a cell when a change carries nothing but these
// roles.
const QList<int> PictureRoles{Qt::DecorationRole, ThumbStripModel::OriginalSizeRole,
                              ThumbStripModel::DecodedRole, ThumbStripModel::DecodeFailedRole};
const QList<int> SelectionRoles{ThumbStripModel::SelectedRole};

} // namespace

// The decodes of one filling of the strip, shared with the workers. Opening another examination
// abandons it (the workers see `cancelled` and stop) and starts a new one, so a late result can
// never land on an item of the next examination.
struct ThumbDecodeQueue
{
    struct Job
    {
        quint64 id;
        QString path;
        ThumbDecoder decoder; // the one in force when the item was added
    };
    struct Result
    {
        quint64 id;
        QImage thumb;
        QSize originalSize;
    };

    // Atomic, so a worker can also read it outside the mutex before posting to the UI thread.
    std::atomic_bool cancelled{false};
    QMutex mutex;
    std::deque<Job> todo;       // guarded by mutex; front first
    std::vector<Result> ready;  // guarded by mutex; decoded, not yet delivered
    int workers = 0;            // guarded by mutex; workers started and not yet ended
    int decoding = 0;           // guarded by mutex; jobs taken whose result is not yet ready
};

ThumbStripModel::ThumbStripModel(QObject *parent)
    : QAbstractListModel(parent), m_decoder(&DecodeScaledImage),
      m_queue(std::make_shared<ThumbDecodeQueue>())
{
    // One thread fewer than the ideal count, and never fewer than one.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_deliveryTimer.setSingleShot(true);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &ThumbStripModel::deliverReady);
}

ThumbStripModel::~ThumbStripModel()
{
    // The workers post their results to this object: stop them before it goes.
    cancelDecodes();
    // Workers finish the decode in hand, see `cancelled` and return. Waiting for them keeps them
    // from calling invokeMethod on a destroyed object.
    m_pool.waitForDone();
}

void ThumbStripModel::setDecoder(ThumbDecoder decoder)
{
    // A null decoder restores the default. Jobs copy the decoder when they are queued, so only
    // items added later use the new one.
    m_decoder = decoder ? std::move(decoder) : ThumbDecoder(&DecodeScaledImage);
}

void ThumbStripModel::setMaxDecodeThreads(int count)
{
    // scheduleDecodes compares its running worker count with this maximum, so a lower value only
    // limits the workers started later.
    m_pool.setMaxThreadCount(std::max(1, count));
}

int ThumbStripModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no item has children.
    return parent.isValid() ? 0 : count();
}

QVariant ThumbStripModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes whose row has gone since they were made.
    if (!index.isValid() || index.row() >= count())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The caption doubles as the tooltip, which is why CaptionRoles names both roles.
        return item.caption;
    case Qt::DecorationRole:
        return item.thumb;
    case PathRole:
        return item.path;
    case FileNameRole:
        return item.fileName;
    case SelectedRole:
        return item.selected;
    case OriginalSizeRole:
        return item.originalSize;
    case DecodedRole:
        return item.decoded;
    case DecodeFailedRole:
        return item.failed;
    default:
        return {};
    }
}

QString ThumbStripModel::filePath(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).path : QString();
}

QString ThumbStripModel::fileName(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).fileName : QString();
}

QString ThumbStripModel::caption(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).caption : QString();
}

void ThumbStripModel::setCaption(int row, const QString &caption)
{
    // Setting the same caption again emits nothing.
    if (row < 0 || row >= count() || m_items.at(row).caption == caption)
        return;
    m_items[row].caption = caption;
    rowsChanged(row, row, CaptionRoles);
}

QSize ThumbStripModel::originalSize(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).originalSize : QSize();
}

QImage ThumbStripModel::thumbnail(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).thumb : QImage();
}

bool ThumbStripModel::isDecoded(int row) const
{
    return row >= 0 && row < count() && m_items.at(row).decoded;
}

bool ThumbStripModel::decodeFailed(int row) const
{
    return row >= 0 && row < count() && m_items.at(row).failed;
}

void ThumbStripModel::setCaptions(const QList<std::pair<int, QString>> &captions)
{
    // One change covers the whole span of changed rows, including unchanged rows between them:
    // changes at rows 2 and 9 give a single change for rows 2 to 9.
    int first = count(), last = -1;
    for (const auto &[row, caption] : captions) {
        if (row < 0 || row >= count() || m_items.at(row).caption == caption)
            continue;
        m_items[row].caption = caption;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last >= 0)
        rowsChanged(first, last, CaptionRoles);
}

void ThumbStripModel::clear()
{
    // Cancels first, so nothing from the old queue can reach the items of the next filling, and
    // m_pending restarts at zero.
    cancelDecodes();
    beginResetModel();
    m_items.clear();
    m_selection.clear();
    m_anchor = -1;
    endResetModel();
    // Emitted even when nothing was selected.
    emit selectionChanged();
}

ThumbStripModel::Item ThumbStripModel::makeItem(const QString &path, const QString &caption)
{
    Item item;
    // Ids grow for the model's lifetime and are never reused, so a stale result or selection entry
    // can never match a newer item.
    item.id = m_nextId++;
    item.path = path;
    item.fileName = QFileInfo(path).fileName();
    item.caption = caption;
    return item;
}

void ThumbStripModel::appendFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const int first = count();
    // The whole list goes in as one insertion.
    beginInsertRows({}, first, first + int(paths.size()) - 1);
    m_items.reserve(first + paths.size());
    for (const QString &path : paths)
        m_items.append(makeItem(path, QFileInfo(path).fileName()));
    endInsertRows();
    scheduleDecodes(first, count() - 1);
    // After appending, the next plain click replaces the selection (see click); then the last
    // appended row becomes the only selected one.
    m_additive = false;
    setSelectedRows({count() - 1});
}

void ThumbStripModel::insertItem(int pos, const QString &path, const QString &caption)
{
    // An out-of-range position inserts at the start or the end.
    pos = std::clamp(pos, 0, count());
    beginInsertRows({}, pos, pos);
    m_items.insert(pos, makeItem(path, caption));
    endInsertRows();
    scheduleDecodes(pos, pos);
    m_additive = false;
    setSelectedRows({pos});
}

void ThumbStripModel::refreshFile(const QString &path)
{
    for (int row = 0; row < count(); ++row) {
        Item &item = m_items[row];
        if (item.path != path)
            continue;
        // Clearing the picture makes the delegate draw the empty outline until the new decode is
        // delivered.
        item.decoded = false;
        item.failed = false;
        item.thumb = {};
        rowsChanged(row, row, PictureRoles);
        scheduleDecodes(row, row);
    }
}

void ThumbStripModel::removeRowList(QList<int> rows)
{
    // Sorted, duplicates dropped and out-of-range rows dropped: {5, 2, 2, 9, -1} becomes {2, 5,
    // 9}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= count(); }),
               rows.end());
    if (rows.isEmpty())
        return;
    // One change for the whole removal: row by row, every removal moves the rows behind it and
    // makes the view lay itself out again. One run of rows keeps the view where it is; rows
    // spread over the strip reset it.
    const bool oneRun = rows.last() - rows.first() + 1 == rows.size();
    if (oneRun)
        beginRemoveRows({}, rows.first(), rows.last());
    else
        beginResetModel();
    QSet<quint64> removed;
    removed.reserve(rows.size());
    bool selectionTouched = false;
    QList<Item> kept;
    kept.reserve(count() - rows.size());
    auto next = rows.cbegin();
    // A single pass over the items, with `next` walking the sorted rows in step.
    for (int row = 0; row < count(); ++row) {
        Item &item = m_items[row];
        if (next != rows.cend() && *next == row) {
            ++next;
            removed.insert(item.id);
            selectionTouched = selectionTouched || item.selected;
            // An undecoded item leaves the pending count now, so thumbnailsFinished can still come
            // when the remaining items are done.
            if (!item.decoded)
                --m_pending;
        } else {
            kept.append(std::move(item));
        }
    }
    m_items = std::move(kept);
    if (selectionTouched)
        m_selection.removeIf([&removed](quint64 id) { return removed.contains(id); });
    // The rows have shifted, so no Shift-click anchor survives.
    m_anchor = -1;
    if (oneRun)
        endRemoveRows();
    else
        endResetModel();
    {
        // Their decodes are not needed any more.
        QMutexLocker lock(&m_queue->mutex);
        auto &todo = m_queue->todo;
        const auto gone = [&removed](const ThumbDecodeQueue::Job &job) {
            return removed.contains(job.id);
        };
        // Jobs a worker has already taken still finish; deliverReady drops their results because
        // no row has their id.
        todo.erase(std::remove_if(todo.begin(), todo.end(), gone), todo.end());
    }
    if (selectionTouched)
        emit selectionChanged();
}

int ThumbStripModel::rowOfId(quint64 id) const
{
    for (int row = 0; row < count(); ++row)
        if (m_items.at(row).id == id)
            return row;
    return -1;
}

QList<int> ThumbStripModel::rowsOfIds(const QList<quint64> &ids) const
{
    QList<int> rows;
    rows.reserve(ids.size());
    // A few ids are found by scanning; more ids use one hash of every item's id. Rows come out in
    // the order of the ids, and ids with no item are skipped.
    if (ids.size() <= 4) {
        for (quint64 id : ids)
            if (const int row = rowOfId(id); row >= 0)
                rows << row;
        return rows;
    }
    QHash<quint64, int> rowOf;
    rowOf.reserve(count());
    for (int row = 0; row < count(); ++row)
        rowOf.insert(m_items.at(row).id, row);
    for (quint64 id : ids)
        if (const auto it = rowOf.constFind(id); it != rowOf.cend())
            rows << *it;
    return rows;
}

void ThumbStripModel::rowsChanged(int first, int last, const QList<int> &roles)
{
    emit dataChanged(index(first), index(last), roles);
}

void ThumbStripModel::click(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= count())
        return;
    // Ctrl toggles, and so does any click after the first one since the last append or insert,
    // because m_additive is then true.
    if (m_additive || modifiers.testFlag(Qt::ControlModifier)) {
        toggle(row);
    } else if (modifiers.testFlag(Qt::ShiftModifier) && m_anchor >= 0 && m_anchor < count()) {
        QList<int> range;
        const int step = row >= m_anchor ? 1 : -1;
        for (int r = m_anchor;; r += step) {
            range << r;
            if (r == row)
                break;
        }
        setSelectedRows(range);
    } else {
        setSelectedRows({row});
    }
    // Every click, Shift or not, moves the anchor to the clicked row.
    m_anchor = row;
    m_additive = true;
}

void ThumbStripModel::toggle(int row)
{
    // No range check here: every caller checks the row first. A newly selected id goes to the end,
    // which makes it the current one.
    Item &item = m_items[row];
    item.selected = !item.selected;
    if (item.selected)
        m_selection.append(item.id);
    else
        m_selection.removeAll(item.id);
    rowsChanged(row, row, SelectionRoles);
    emit selectionChanged();
}

void ThumbStripModel::setSelectedRows(const QList<int> &rowsInOrder)
{
    // The old flags, kept to find the span of rows whose state changed.
    QList<bool> was;
    was.reserve(count());
    for (Item &item : m_items) {
        was.append(item.selected);
        item.selected = false;
    }
    m_selection.clear();
    for (int row : rowsInOrder) {
        // Out-of-range rows and rows repeated in the list are skipped, so m_selection never holds
        // an id twice.
        if (row < 0 || row >= count() || m_items.at(row).selected)
            continue;
        m_items[row].selected = true;
        m_selection.append(m_items.at(row).id);
    }
    // Only the rows whose state changed are painted again.
    int first = count(), last = -1;
    for (int row = 0; row < count(); ++row) {
        if (m_items.at(row).selected != was.at(row)) {
            first = std::min(first, row);
            last = row;
        }
    }
    if (last >= 0)
        rowsChanged(first, last, SelectionRoles);
    // Emitted even when no flag changed, because the order of selection may have.
    emit selectionChanged();
}

bool ThumbStripModel::isSelected(int row) const
{
    return row >= 0 && row < count() && m_items.at(row).selected;
}

QList<int> ThumbStripModel::selectedRowsInOrder() const
{
    return rowsOfIds(m_selection);
}

QList<int> ThumbStripModel::selectedRowsInStripOrder() const
{
    QList<int> rows;
    for (int row = 0; row < count(); ++row)
        if (m_items.at(row).selected)
            rows << row;
    return rows;
}

int ThumbStripModel::currentSelectedRow() const
{
    // The current row is the most recently selected item, or -1 if there is none.
    return m_selection.isEmpty() ? -1 : rowOfId(m_selection.last());
}

void ThumbStripModel::select(int row)
{
    if (row < 0 || row >= count() || m_items.at(row).selected)
        return;
    toggle(row);
}

void ThumbStripModel::selectRows(const QList<int> &rowsInOrder)
{
    // Adds to the selection without clearing it; emits nothing if no new row was selected.
    int first = count(), last = -1;
    for (int row : rowsInOrder) {
        if (row < 0 || row >= count() || m_items.at(row).selected)
            continue;
        m_items[row].selected = true;
        m_selection.append(m_items.at(row).id);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last < 0)
        return;
    rowsChanged(first, last, SelectionRoles);
    emit selectionChanged();
}

void ThumbStripModel::selectAll()
{
    // The rows already selected keep their order at the front; the others follow in strip order,
    // so the last unselected row becomes current.
    QList<int> rows = selectedRowsInOrder();
    for (int row = 0; row < count(); ++row)
        if (!m_items.at(row).selected)
            rows << row;
    setSelectedRows(rows);
}

void ThumbStripModel::deselectAll()
{
    setSelectedRows({});
}

void ThumbStripModel::scheduleDecodes(int first, int last)
{
    if (first > last)
        return;
    m_pending += last - first + 1;
    // Workers hold their own reference, so the queue outlives the swap in cancelDecodes.
    const std::shared_ptr<ThumbDecodeQueue> queue = m_queue;
    int start = 0;
    {
        QMutexLocker lock(&queue->mutex);
        for (int row = first; row <= last; ++row)
            queue->todo.push_back({m_items.at(row).id, m_items.at(row).path, m_decoder});
        // Starts only as many workers as there are free slots and jobs: with a maximum of 3, 1
        // worker running and 10 jobs, 2 start. If the maximum was lowered below the running count,
        // start is negative, no loop runs, and std::max keeps the count unchanged.
        start = std::min(int(queue->todo.size()), m_pool.maxThreadCount() - queue->workers);
        queue->workers += std::max(0, start);
    }
    // Each worker takes the queue's front until it is empty, so reordering the queue (visible
    // rows first) takes effect at once.
    const QSize box = m_thumbSize;
    for (int i = 0; i < start; ++i) {
        m_pool.start([this, queue, box] {
            for (;;) {
                ThumbDecodeQueue::Job job;
                {
                    QMutexLocker lock(&queue->mutex);
                    if (queue->cancelled.load() || queue->todo.empty()) {
                        --queue->workers;
                        return;
                    }
                    job = std::move(queue->todo.front());
                    queue->todo.pop_front();
                    ++queue->decoding;
                }
                QSize original;
                // The decoder may return up to about twice the box; FitImage brings it within the
                // box. A null result stays null and is delivered as a failure.
                QImage thumb = FitImage(job.decoder(job.path, box, &original), box);
                // Converted on the worker into one of the two 32-bit formats, so the UI thread
                // does not convert while painting.
                if (!thumb.isNull() && thumb.format() != QImage::Format_RGB32
                    && thumb.format() != QImage::Format_ARGB32_Premultiplied)
                    thumb = thumb.convertToFormat(thumb.hasAlphaChannel()
                                                      ? QImage::Format_ARGB32_Premultiplied
                                                      : QImage::Format_RGB32);
                bool wake = false;
                {
                    QMutexLocker lock(&queue->mutex);
                    --queue->decoding;
                    // The first result of a batch wakes the UI thread, and so does the last of
                    // the filling, which need not wait for a delivery already due.
                    wake = queue->ready.empty() || (queue->todo.empty() && queue->decoding == 0);
                    queue->ready.push_back({job.id, std::move(thumb), original});
                }
                // The destructor waits for the workers, so `this` is alive.
                if (wake && !queue->cancelled.load())
                    QMetaObject::invokeMethod(
                        this, [this, q = queue.get()] { resultsReady(q); }, Qt::QueuedConnection);
            }
        });
    }
}

void ThumbStripModel::prioritizeRows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    QSet<quint64> wanted;
    for (int row = first; row <= last; ++row)
        if (!m_items.at(row).decoded)
            wanted.insert(m_items.at(row).id);
    if (wanted.isEmpty())
        return;
    QMutexLocker lock(&m_queue->mutex);
    const auto inSight = [&wanted](const ThumbDecodeQueue::Job &job) {
        return wanted.contains(job.id);
    };
    std::stable_partition(m_queue->todo.begin(), m_queue->todo.end(), inSight);
}

void ThumbStripModel::resultsReady(const ThumbDecodeQueue *queue)
{
    // Matched by identity: a result of a queue replaced by cancelDecodes is ignored.
    if (queue != m_queue.get())
        return; // an abandoned filling
    bool complete = false;
    {
        QMutexLocker lock(&m_queue->mutex);
        // Every item still pending already has its result waiting.
        complete = qsizetype(m_queue->ready.size()) >= m_pending;
    }
    // The last pictures of a filling go at once: no later one would share their frame.
    if (complete) {
        m_deliveryTimer.stop();
        deliverReady();
        return;
    }
    if (m_deliveryTimer.isActive())
        return; // a delivery already due
    // With no earlier delivery, one is due at once.
    const qint64 since = m_lastDelivery.isValid() ? m_lastDelivery.elapsed() : DeliveryIntervalMs;
    if (since >= DeliveryIntervalMs)
        deliverReady();
    else
        m_deliveryTimer.start(int(DeliveryIntervalMs - since));
}

void ThumbStripModel::deliverReady()
{
    m_lastDelivery.start();
    std::vector<ThumbDecodeQueue::Result> batch;
    {
        QMutexLocker lock(&m_queue->mutex);
        // Swapping takes every result waiting under the lock and leaves the workers an empty
        // vector to fill.
        batch.swap(m_queue->ready);
    }
    if (batch.empty())
        return;
    QList<quint64> ids;
    ids.reserve(qsizetype(batch.size()));
    for (const auto &result : batch)
        ids << result.id;
    const QList<int> rows = rowsOfIds(ids);
    // Items removed meanwhile have no row (their pending count went with them).
    QHash<quint64, int> rowOf;
    for (int row : rows)
        rowOf.insert(m_items.at(row).id, row);
    int first = count(), last = -1;
    for (auto &result : batch) {
        const auto it = rowOf.constFind(result.id);
        if (it == rowOf.cend())
            continue;
        Item &item = m_items[*it];
        // A second result for an item already shown is ignored.
        if (item.decoded)
            continue;
        item.failed = result.thumb.isNull();
        // One placeholder image is built per box size and shared by every failed item.
        if (item.failed && m_placeholder.size() != m_thumbSize)
            m_placeholder = PlaceholderThumbnail(m_thumbSize);
        item.thumb = item.failed ? m_placeholder : std::move(result.thumb);
        // A failed item has no original size.
        item.originalSize = item.failed ? QSize() : result.originalSize;
        item.decoded = true;
        --m_pending;
        first = std::min(first, *it);
        last = std::max(last, *it);
    }
    if (last >= 0)
        rowsChanged(first, last, PictureRoles);
    // Sent only when this batch changed rows and no pending item remains.
    if (last >= 0 && m_pending == 0)
        emit thumbnailsFinished();
}

void ThumbStripModel::cancelDecodes()
{
    {
        QMutexLocker lock(&m_queue->mutex);
        // The flag stops the workers; clearing `ready` drops results not yet delivered.
        m_queue->cancelled.store(true);
        m_queue->todo.clear();
        m_queue->ready.clear();
    }
    // Workers still running keep the old queue through their own reference, and its identity no
    // longer matches in resultsReady.
    m_queue = std::make_shared<ThumbDecodeQueue>();
    m_deliveryTimer.stop();
    m_pending = 0;
}
