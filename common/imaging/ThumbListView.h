#pragma once

#include <QListView>
#include <QTimer>

class ThumbStripModel;

// A view of a ThumbStripModel of its own whose thumbnails in sight are decoded before the others:
// after a scroll or a resize the rows on screen go to the front of the decode queue, once per
// pass of the event loop however many scroll steps came in. Filling it with thousands of files
// costs nothing up front; the pictures arrive as they are decoded.
class ThumbListView : public QListView
{
    Q_OBJECT
public:
    explicit ThumbListView(QWidget *parent = nullptr);

    ThumbStripModel *strip() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = {}) override;
    // The part of a cell its picture is drawn in, all a new picture repaints: the whole cell
    // unless the view knows where its delegate puts the picture.
    virtual QRect pictureRect(const QModelIndex &index) const { return visualRect(index); }

    ThumbStripModel *m_model = nullptr;

private:
    void decodeVisibleFirst();

    QTimer m_visibleFirstTimer;
};
