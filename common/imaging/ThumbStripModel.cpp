#include "common/imaging/ThumbStripModel.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

ThumbStripModel::ThumbStripModel(QObject *parent)
    : QAbstractListModel(parent), m_decoder(&DecodeScaledImage),
      m_cancelled(std::make_shared<std::atomic_bool>(false))
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

ThumbStripModel::~ThumbStripModel()
{
    // The workers post their results to this object: stop them before it goes.
    cancelDecodes();
    m_pool.waitForDone();
}

void ThumbStripModel::setDecoder(ThumbDecoder decoder)
{
    m_decoder = decoder ? std::move(decoder) : ThumbDecoder(&DecodeScaledImage);
}

void ThumbStripModel::setMaxDecodeThreads(int count)
{
    m_pool.setMaxThreadCount(std::max(1, count));
}

int ThumbStripModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ThumbStripModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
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
    if (row < 0 || row >= count() || m_items.at(row).caption == caption)
        return;
    m_items[row].caption = caption;
    rowsChanged(row, row);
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

void ThumbStripModel::clear()
{
    cancelDecodes();
    beginResetModel();
    m_items.clear();
    m_selection.clear();
    m_anchor = -1;
    endResetModel();
    emit selectionChanged();
}

ThumbStripModel::Item ThumbStripModel::makeItem(const QString &path, const QString &caption)
{
    Item item;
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
    beginInsertRows({}, first, first + int(paths.size()) - 1);
    for (const QString &path : paths) {
        Item item = makeItem(path, QFileInfo(path).fileName());
        m_items.append(item);
    }
    endInsertRows();
    for (int row = first; row < count(); ++row)
        scheduleDecode(m_items.at(row));
    m_additive = false;
    setSelectedRows({count() - 1});
}

void ThumbStripModel::insertItem(int pos, const QString &path, const QString &caption)
{
    pos = std::clamp(pos, 0, count());
    beginInsertRows({}, pos, pos);
    m_items.insert(pos, makeItem(path, caption));
    endInsertRows();
    scheduleDecode(m_items.at(pos));
    m_additive = false;
    setSelectedRows({pos});
}

void ThumbStripModel::removeRowList(QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool selectionTouched = false;
    for (int row : std::as_const(rows)) {
        if (row < 0 || row >= count())
            continue;
        const Item &item = m_items.at(row);
        if (item.selected) {
            m_selection.removeAll(item.id);
            selectionTouched = true;
        }
        if (!item.decoded)
            --m_pending;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }
    m_anchor = -1;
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

void ThumbStripModel::rowsChanged(int first, int last)
{
    emit dataChanged(index(first), index(last));
}

void ThumbStripModel::click(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= count())
        return;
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
    m_anchor = row;
    m_additive = true;
}

void ThumbStripModel::toggle(int row)
{
    Item &item = m_items[row];
    item.selected = !item.selected;
    if (item.selected)
        m_selection.append(item.id);
    else
        m_selection.removeAll(item.id);
    rowsChanged(row, row);
    emit selectionChanged();
}

void ThumbStripModel::setSelectedRows(const QList<int> &rowsInOrder)
{
    for (Item &item : m_items)
        item.selected = false;
    m_selection.clear();
    for (int row : rowsInOrder) {
        if (row < 0 || row >= count() || m_items.at(row).selected)
            continue;
        m_items[row].selected = true;
        m_selection.append(m_items.at(row).id);
    }
    if (count() > 0)
        rowsChanged(0, count() - 1);
    emit selectionChanged();
}

bool ThumbStripModel::isSelected(int row) const
{
    return row >= 0 && row < count() && m_items.at(row).selected;
}

QList<int> ThumbStripModel::selectedRowsInOrder() const
{
    QList<int> rows;
    rows.reserve(m_selection.size());
    for (quint64 id : m_selection) {
        const int row = rowOfId(id);
        if (row >= 0)
            rows << row;
    }
    return rows;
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
    return m_selection.isEmpty() ? -1 : rowOfId(m_selection.last());
}

void ThumbStripModel::select(int row)
{
    if (row < 0 || row >= count() || m_items.at(row).selected)
        return;
    toggle(row);
}

void ThumbStripModel::selectAll()
{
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

void ThumbStripModel::scheduleDecode(const Item &item)
{
    ++m_pending;
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
    const ThumbDecoder decoder = m_decoder;
    const quint64 id = item.id;
    const QString path = item.path;
    const QSize box = m_thumbSize;
    m_pool.start([this, cancelled, decoder, id, path, box] {
        if (cancelled->load())
            return;
        QSize original;
        QImage thumb = FitImage(decoder(path, box, &original), box);
        if (!thumb.isNull() && thumb.format() != QImage::Format_RGB32
            && thumb.format() != QImage::Format_ARGB32_Premultiplied)
            thumb = thumb.convertToFormat(thumb.hasAlphaChannel()
                                              ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32);
        if (cancelled->load())
            return;
        // Queued to this object: dropped with it, and the destructor waits for the workers.
        QMetaObject::invokeMethod(
            this,
            [this, cancelled, id, thumb, original] {
                if (!cancelled->load())
                    deliver(id, thumb, original);
            },
            Qt::QueuedConnection);
    });
}

void ThumbStripModel::deliver(quint64 id, const QImage &thumb, QSize originalSize)
{
    const int row = rowOfId(id);
    if (row < 0)
        return; // removed meanwhile (its pending count went with it)
    Item &item = m_items[row];
    item.thumb = thumb;
    item.originalSize = thumb.isNull() ? QSize() : originalSize;
    item.decoded = true;
    --m_pending;
    rowsChanged(row, row);
    if (m_pending == 0)
        emit thumbnailsFinished();
}

void ThumbStripModel::cancelDecodes()
{
    m_cancelled->store(true);
    m_pool.clear();
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    m_pending = 0;
}
