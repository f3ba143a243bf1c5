#include "platform/imaging/PixelOps.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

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

namespace {

// clamp(x + offset, 0, 255) for the three colour bytes of every 32-bit pixel of a line, from src
// to dst (which may be the same line). A positive offset is a saturating add and a negative one a
// saturating subtract, so sixteen bytes go at a time; the alpha byte is left as it is.
void offsetLine(const QRgb *src, QRgb *dst, int width, quint32 addMask, quint32 subMask)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi32(int(addMask));
    const __m128i sub = _mm_set1_epi32(int(subMask));
    for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
        v = _mm_subs_epu8(_mm_adds_epu8(v, add), sub);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), v);
    }
#endif
    for (; x < width; ++x) {
        QRgb p = src[x];
        QRgb out = p & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            int c = int((p >> shift) & 0xff) + int((addMask >> shift) & 0xff)
                    - int((subMask >> shift) & 0xff);
            out |= QRgb(std::clamp(c, 0, 255)) << shift;
        }
        dst[x] = out;
    }
}

// The offsets as byte masks in QRgb order (0xAARRGGBB): what to add and what to take away.
void offsetMasks(int red, int green, int blue, quint32 *addMask, quint32 *subMask)
{
    *addMask = 0;
    *subMask = 0;
    const int offsets[3] = {blue, green, red};
    for (int i = 0; i < 3; ++i) {
        const int o = std::clamp(offsets[i], -255, 255);
        if (o > 0)
            *addMask |= quint32(o) << (8 * i);
        else
            *subMask |= quint32(-o) << (8 * i);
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
    quint32 addMask, subMask;
    offsetMasks(red, green, blue, &addMask, &subMask);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        offsetLine(line, line, image.width(), addMask, subMask);
    }
}

QImage withChannelOffsets(const QImage &image, int red, int green, int blue)
{
    if (image.isNull() || (red == 0 && green == 0 && blue == 0))
        return image;
    // One pass from the source into the result: no copy of the frame first.
    const QImage src = image.format() == thirtyTwoBitFormat(image)
                           ? image
                           : image.convertToFormat(thirtyTwoBitFormat(image));
    QImage out(src.size(), src.format());
    if (out.isNull())
        return {};
    quint32 addMask, subMask;
    offsetMasks(red, green, blue, &addMask, &subMask);
    for (int y = 0; y < src.height(); ++y)
        offsetLine(reinterpret_cast<const QRgb *>(src.constScanLine(y)),
                   reinterpret_cast<QRgb *>(out.scanLine(y)), src.width(), addMask, subMask);
    return out;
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
