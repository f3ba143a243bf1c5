#pragma once

#include "common/imaging/ThumbDecoder.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>

struct ThumbDecodeQueue;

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
        DecodeFailedRole,            // bool: decoded, but the picture could not be shown
    };

    static constexpr QSize ThumbSize{142, 107};

    explicit ThumbStripModel(QObject *parent = nullptr);
    ~ThumbStripModel() override;

    // Replaces the decoder (tests, benchmarks). Affects items added afterwards.
    void setDecoder(ThumbDecoder decoder);
    // Upper bound of background decodes running at once; by default one less than the number of
    // cores, so the UI thread keeps one to itself.
    void setMaxDecodeThreads(int count);
    // The box the pictures are decoded for (default ThumbSize). Affects items added afterwards.
    void setThumbSize(QSize size) { m_thumbSize = size.isValid() ? size : ThumbSize; }
    QSize thumbSize() const { return m_thumbSize; }
    int maxDecodeThreads() const { return m_pool.maxThreadCount(); }
    // Moves the thumbnails of these rows, when still waiting, to the front of the decode queue
    // (the rows the user can see after a scroll).
    void prioritizeRows(int first, int last);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Items.
    int count() const { return int(m_items.size()); }
    QString filePath(int row) const;
    QString fileName(int row) const;
    QString caption(int row) const;
    void setCaption(int row, const QString &caption);
    // Several captions as one change (in order: a later one for the same row wins).
    void setCaptions(const QList<std::pair<int, QString>> &captions);
    QSize originalSize(int row) const;
    // The decoded thumbnail; a placeholder picture when the file could not be shown.
    QImage thumbnail(int row) const;
    bool isDecoded(int row) const;
    bool decodeFailed(int row) const;
    int pendingDecodes() const { return m_pending; }

    // Empties the strip and drops every decode still queued or running for it.
    void clear();
    // Appends items captioned with their file names, as one change; the last becomes the only
    // selected one and the additive switch goes off (as after adding them one by one).
    void appendFiles(const QStringList &paths);
    // Inserts one item at pos (clamped); it becomes the only selected one, the switch goes off.
    void insertItem(int pos, const QString &path, const QString &caption);
    // Removes the given rows (any order, duplicates allowed) as one change of the model.
    void removeRowList(QList<int> rows);
    // Decodes again the thumbnails of the rows showing `path` (after the file was rewritten).
    void refreshFile(const QString &path);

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
    // Adds the rows to the selection in the given order, as one change; rows already selected
    // keep their place in the order.
    void selectRows(const QList<int> &rowsInOrder);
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
        bool failed = false;
    };

    int rowOfId(quint64 id) const;
    QList<int> rowsOfIds(const QList<quint64> &ids) const;
    void toggle(int row);
    void setSelectedRows(const QList<int> &rowsInOrder);
    void rowsChanged(int first, int last, const QList<int> &roles);
    Item makeItem(const QString &path, const QString &caption);
    void scheduleDecodes(int first, int last);
    void resultsReady(const ThumbDecodeQueue *queue);
    void deliverReady();
    void cancelDecodes();

    QList<Item> m_items;
    QList<quint64> m_selection; // ids, in the order of selection
    quint64 m_nextId = 1;
    int m_anchor = -1;
    bool m_additive = false;

    ThumbDecoder m_decoder;
    QSize m_thumbSize = ThumbSize;
    QImage m_placeholder; // what a file that cannot be shown gets, at m_thumbSize
    QThreadPool m_pool;
    std::shared_ptr<ThumbDecodeQueue> m_queue;
    int m_pending = 0;
    // Decoded thumbnails reach the items at most once per frame, in one batch.
    QTimer m_deliveryTimer;
    QElapsedTimer m_lastDelivery;
};
