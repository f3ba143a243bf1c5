/*
 * Shows frames in a widget, scaled to fit with black bars, and maps widget points back to picture
 * pixels. It draws an overlay line over the picture, or into a copy of a frame with the same
 * offsets. setFrame() only stores and schedules, and paintEvent() draws whatever is stored at
 * paint time.
 */
#include "platform/video/VideoWidget.h"

#include <QPainter>

#include <algorithm>

namespace video {

namespace {

void drawOverlayText(QPainter &p, QPoint pictureTopLeft, const QString &text)
{
    p.setFont(QFont(QStringLiteral("宋体"), 11));
    p.setPen(Qt::white);
    // The baseline is one ascent lower, so the top of the text sits 5 pixels below the point.
    p.drawText(pictureTopLeft + QPoint(20, 5 + p.fontMetrics().ascent()), text);
}

} // namespace

QImage WithOverlayText(const QImage &frame, const QString &text)
{
    if (frame.isNull() || text.isEmpty())
        return frame;
    // Converted so QPainter can draw whatever the source format; the caller's frame is left as it
    // was.
    QImage out = frame.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    drawOverlayText(p, QPoint(0, 0), text);
    return out;
}

VideoWidget::VideoWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void VideoWidget::setFrame(const QImage &frame)
{
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    // A new size moves the picture rect and its bars, so the whole widget is repainted; otherwise
    // only the picture is.
    if (resized)
        update();
    else
        update(pictureRect());
}

void VideoWidget::clear()
{
    m_frame = QImage();
    update();
}

QRect VideoWidget::pictureRect() const
{
    if (m_frame.isNull())
        return {};
    // A 640×480 frame in an 800×400 widget scales to 533×400, placed at x 133, y 0.
    const QSize s = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

QPoint VideoWidget::toPicture(const QPoint &p) const
{
    const QRect r = pictureRect();
    if (r.isEmpty())
        return {};
    // Widened to 64 bits before multiplying. In that example, widget point (400, 200) maps to
    // (320, 240), and points in the bars clamp to the edge pixels.
    const int x = int(qint64(p.x() - r.x()) * m_frame.width() / r.width());
    const int y = int(qint64(p.y() - r.y()) * m_frame.height() / r.height());
    return {std::clamp(x, 0, m_frame.width() - 1), std::clamp(y, 0, m_frame.height() - 1)};
}

void VideoWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = pictureRect();
    // Only the bars around the picture are painted black; the picture covers the rest.
    QRegion bars(rect());
    // Without a frame the rect is empty and the whole widget is painted black.
    bars -= r;
    for (const QRect &b : bars)
        p.fillRect(b, Qt::black);
    if (!r.isEmpty())
        p.drawImage(r, m_frame);
    if (!m_overlay.isEmpty())
        drawOverlayText(p, r.topLeft(), m_overlay);
}

void VideoWidget::setOverlayText(const QString &text)
{
    if (text == m_overlay)
        return;
    m_overlay = text;
    update();
}

} // namespace video
