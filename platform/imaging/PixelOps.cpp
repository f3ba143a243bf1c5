#include "platform/imaging/PixelOps.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>

namespace imaging {

QRect Shape::bounds() const
{
    switch (kind) {
    case Rectangle:
    case Ellipse:
        return rect.normalized();
    case Polygon:
        return polygon.boundingRect();
    case None:
        break;
    }
    return {};
}

Shape Shape::ellipse(QPoint centre, int width, int height)
{
    // Halves round toward zero, as integer division does.
    return ellipse(QRect(centre.x() - width / 2, centre.y() - height / 2, width, height));
}

namespace {

using Table = std::array<uchar, 256>;

Table offsetTable(int offset)
{
    Table t{};
    for (int v = 0; v < 256; ++v)
        t[v] = uchar(std::clamp(v + offset, 0, 255));
    return t;
}

QImage::Format thirtyTwoBitFormat(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image.format();
    default:
        return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

} // namespace

void addChannelOffsets(QImage &image, int red, int green, int blue)
{
    if (image.isNull() || (red == 0 && green == 0 && blue == 0))
        return;
    const QImage::Format f = thirtyTwoBitFormat(image);
    if (image.format() != f)
        image.convertTo(f);
    const Table tr = offsetTable(red), tg = offsetTable(green), tb = offsetTable(blue);
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            line[x] = (p & 0xff000000u) | (uint(tr[(p >> 16) & 0xff]) << 16)
                      | (uint(tg[(p >> 8) & 0xff]) << 8) | uint(tb[p & 0xff]);
        }
    }
}

QImage withChannelOffsets(const QImage &image, int red, int green, int blue)
{
    QImage copy = image;
    addChannelOffsets(copy, red, green, blue);
    return copy;
}

QImage copyShape(const QImage &image, const Shape &shape, const QColor &fill)
{
    if (image.isNull())
        return {};
    if (shape.isNull())
        return image.copy();
    const QRect area = shape.bounds().intersected(image.rect());
    if (area.isEmpty())
        return {};
    QImage out = image.copy(area);
    if (shape.kind == Shape::Rectangle)
        return out;
    out.convertTo(thirtyTwoBitFormat(out));

    // Everything outside the shape is painted over with the fill colour. The shape is drawn
    // without anti-aliasing so that every pixel is either the picture's or the fill's.
    QPainterPath inside;
    if (shape.kind == Shape::Ellipse)
        inside.addEllipse(QRectF(shape.rect.normalized()));
    else
        inside.addPolygon(QPolygonF(shape.polygon));
    inside.closeSubpath();
    QPainterPath outside;
    outside.addRect(QRectF(area));
    outside = outside.subtracted(inside);
    outside.translate(-area.topLeft());
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(outside);
    return out;
}

QImage rotateCounterClockwise(const QImage &image, int degrees, const QColor &background)
{
    const int d = ((degrees % 360) + 360) % 360;
    if (image.isNull() || d == 0)
        return image;
    // QTransform turns clockwise on screen for positive angles (y grows downwards).
    QTransform t;
    t.rotate(-d);
    if (d % 90 == 0)
        return image.transformed(t);
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect box = t.mapRect(QRectF(src.rect())).toAlignedRect();
    QImage out(box.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-box.topLeft());
    p.setTransform(t, true);
    p.drawImage(0, 0, src);
    p.end();
    return out;
}

} // namespace imaging
