/*
 * A widget that paints one image at its top-left corner and emits the button and point of each
 * press that lands on the image.
 */
#include "common/imaging/MarkerPictureView.h"

#include <QMouseEvent>
#include <QPainter>

MarkerPictureView::MarkerPictureView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
}

void MarkerPictureView::setImage(const QImage &image)
{
    m_image = image;
    // resize places the widget at the picture's size when it stands alone. updateGeometry tells a
    // layout to read the new sizeHint.
    resize(image.isNull() ? QSize(0, 0) : image.size());
    updateGeometry();
    update();
}

QSize MarkerPictureView::sizeHint() const
{
    return m_image.isNull() ? QSize(0, 0) : m_image.size();
}

void MarkerPictureView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_image);
}

void MarkerPictureView::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted even outside the picture, so it never passes on to the parent.
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (!m_image.isNull() && m_image.rect().contains(pos))
        emit pressed(event->button(), pos);
}
