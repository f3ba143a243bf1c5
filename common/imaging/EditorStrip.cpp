#include "common/imaging/EditorStrip.h"

#include "common/imaging/ThumbDelegate.h"
#include "common/imaging/ThumbStripModel.h"

#include <QKeyEvent>
#include <QStyle>
#include <QMouseEvent>

EditorStrip::EditorStrip(QWidget *parent) : ThumbListView(parent)
{
    setObjectName(QStringLiteral("imgEMV1"));
    m_model->setThumbSize(ThumbSize);
    // Each cell is as wide as its caption needs, so no file name is cut.
    auto *delegate = new ThumbDelegate(ThumbSize, HorizBorder, VertBorder, true, this);
    setItemDelegate(delegate);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Laid out in batches: thousands of captions are measured a slice at a time, not before the
    // editor first shows.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    const int rowHeight = ThumbSize.height() + 2 * ThumbDelegate::SelectionWidth
                          + QFontMetrics(ThumbDelegate::captionFont()).height() + VertBorder;
    setFixedHeight(rowHeight + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
}

void EditorStrip::setFiles(const QStringList &paths)
{
    m_model->clear();
    m_model->appendFiles(paths);
    m_model->deselectAll();
}

int EditorStrip::count() const
{
    return m_model->count();
}

QString EditorStrip::filePath(int row) const
{
    return m_model->filePath(row);
}

QString EditorStrip::caption(int row) const
{
    return m_model->caption(row);
}

int EditorStrip::currentRow() const
{
    return m_model->currentSelectedRow();
}

void EditorStrip::setCurrentRow(int row)
{
    if (row == currentRow())
        return;
    m_model->deselectAll();
    if (row < 0 || row >= count())
        return;
    m_model->select(row);
    scrollTo(m_model->index(row));
}

void EditorStrip::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        emit thumbnailClicked(row);
}

void EditorStrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void EditorStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void EditorStrip::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void EditorStrip::keyPressEvent(QKeyEvent *event)
{
    // No keyboard handling of its own: the editor's keys go to the editor.
    event->ignore();
}
