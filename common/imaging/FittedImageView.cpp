/*
 * Paints one image scaled to the largest size that keeps its aspect ratio, centred on a background
 * fill, and reports mouse presses as clicked. The setters store their value and schedule a
 * repaint.
 */
#include "common/imaging/FittedImageView.h"

#include <QMouseEvent>
#include <QPainter>

FittedImageView::FittedImageView(QWidget *parent) : QWidget(parent)
{
    // The attribute is allowed because paintEvent covers every pixel with the background before
    // anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FittedImageView::setImage(const QImage &image)
{
    // An empty view emptied again (every step between examinations) shows nothing new.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    update();
}

void FittedImageView::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void FittedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (m_image.isNull())
        return;
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    // For example, a 400x300 image in a 500x500 widget scales to 500x375 and is drawn at (0,62).
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void FittedImageView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}
