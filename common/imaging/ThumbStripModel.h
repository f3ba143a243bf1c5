#pragma once

#include "common/imaging/ThumbDecoder.h"

#include <QAbstractListModel>
#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <memory>

// The thumbnails of the open examination: per item the image file, its caption, its selection
// state and a small picture decoded in the background. The selection keeps the order in which
// the items were selected, and follows the strip's additive-selection switch: while it is off a
// plain click selects one item only; any click turns it on; while it is on a plain click adds the
// item to the selection or takes it out. The program turns it off whenever it adds an item, so a
// new item becomes the only selected one and the next click starts a new selection.
class ThumbStripModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1, // full path of the image file
        FileNameRole,                // file name without folder
        SelectedRole,                // bool
        OriginalSizeRole,            // QSize, invalid until decoded (or when decoding failed)
        DecodedRole,                 // bool: the background decode has finished (success or not)
    };

    static constexpr QSize ThumbSize{142, 107};

    explicit ThumbStripModel(QObject *parent = nullptr);
    ~ThumbStripModel() override;

    // Replaces the decoder (tests, benchmarks). Affects items added afterwards.
    void setDecoder(ThumbDecoder decoder);
    // Upper bound of background decodes running at once (default: the number of cores).
    void setMaxDecodeThreads(int count);
    // The box the pictures are decoded for (default ThumbSize). Affects items added afterwards.
    void setThumbSize(QSize size) { m_thumbSize = size.isValid() ? size : ThumbSize; }
    QSize thumbSize() const { return m_thumbSize; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Items.
    int count() const { return int(m_items.size()); }
    QString filePath(int row) const;
    QString fileName(int row) const;
    QString caption(int row) const;
    void setCaption(int row, const QString &caption);
    QSize originalSize(int row) const;
    QImage thumbnail(int row) const;
    bool isDecoded(int row) const;
    int pendingDecodes() const { return m_pending; }

    // Empties the strip and drops every decode still queued or running for it.
    void clear();
    // Appends items captioned with their file names, as one change; the last becomes the only
    // selected one and the additive switch goes off (as after adding them one by one).
    void appendFiles(const QStringList &paths);
    // Inserts one item at pos (clamped); it becomes the only selected one, the switch goes off.
    void insertItem(int pos, const QString &path, const QString &caption);
    // Removes the given rows (any order, duplicates allowed).
    void removeRowList(QList<int> rows);

    // Selection.
    bool additive() const { return m_additive; }
    void setAdditive(bool on) { m_additive = on; }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool isSelected(int row) const;
    int selectedCount() const { return int(m_selection.size()); }
    // Rows of the selected items in the order they were selected; the last is the current one.
    QList<int> selectedRowsInOrder() const;
    // Rows of the selected items from first to last in the strip.
    QList<int> selectedRowsInStripOrder() const;
    int currentSelectedRow() const;
    void select(int row); // adds to the selection (no change when already selected)
    void selectAll();
    void deselectAll();

signals:
    void selectionChanged();
    // Every background decode of the current items has delivered its picture.
    void thumbnailsFinished();

private:
    struct Item
    {
        quint64 id = 0;
        QString path;
        QString fileName;
        QString caption;
        QImage thumb;
        QSize originalSize;
        bool selected = false;
        bool decoded = false;
    };

    int rowOfId(quint64 id) const;
    void toggle(int row);
    void setSelectedRows(const QList<int> &rowsInOrder);
    void rowsChanged(int first, int last);
    Item makeItem(const QString &path, const QString &caption);
    void scheduleDecode(const Item &item);
    void deliver(quint64 id, const QImage &thumb, QSize originalSize);
    void cancelDecodes();

    QList<Item> m_items;
    QList<quint64> m_selection; // ids, in the order of selection
    quint64 m_nextId = 1;
    int m_anchor = -1;
    bool m_additive = false;

    ThumbDecoder m_decoder;
    QSize m_thumbSize = ThumbSize;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    int m_pending = 0;
};
