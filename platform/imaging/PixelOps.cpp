#include "platform/imaging/PixelOps.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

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

namespace {

// Everything of `area` outside the shape painted over with the fill colour, on a picture of the
// area's size. The shape is drawn without anti-aliasing so that every pixel is either the
// picture's or the fill's.
void paintOutside(QImage &picture, const Shape &shape, const QRect &area, const QColor &fill)
{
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
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(outside);
}

} // namespace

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

    paintOutside(out, shape, area, fill);
    return out;
}

namespace {

// Which pixels of each row of the area lie inside the shape, as runs [begin, end). Worked out by
// painting the outside exactly as copyShape does, so both agree to the pixel.
struct ShapeRuns
{
    Shape::Kind kind = Shape::None;
    QRect rect;
    QPolygon polygon;
    QRect area;
    std::vector<std::vector<std::pair<int, int>>> rows;

    bool matches(const Shape &s, const QRect &a) const
    {
        return kind == s.kind && rect == s.rect && polygon == s.polygon && area == a;
    }
};

std::shared_ptr<const ShapeRuns> shapeRuns(const Shape &shape, const QRect &area)
{
    // The operator takes still after still with one shape: its outline is found once.
    static QMutex mutex;
    static std::shared_ptr<const ShapeRuns> last;
    QMutexLocker lock(&mutex);
    if (last && last->matches(shape, area))
        return last;
    auto runs = std::make_shared<ShapeRuns>();
    runs->kind = shape.kind;
    runs->rect = shape.rect;
    runs->polygon = shape.polygon;
    runs->area = area;
    runs->rows.resize(size_t(area.height()));
    if (shape.kind == Shape::Rectangle) {
        for (auto &row : runs->rows)
            row.emplace_back(0, area.width());
    } else {
        QImage mask(area.size(), QImage::Format_Grayscale8);
        mask.fill(255);
        paintOutside(mask, shape, area, Qt::black);
        for (int y = 0; y < area.height(); ++y) {
            const uchar *m = mask.constScanLine(y);
            auto &row = runs->rows[size_t(y)];
            for (int x = 0; x < area.width();) {
                while (x < area.width() && m[x] == 0)
                    ++x;
                const int begin = x;
                while (x < area.width() && m[x] != 0)
                    ++x;
                if (x > begin)
                    row.emplace_back(begin, x);
            }
        }
    }
    last = runs;
    return last;
}

// Puts `rows` rows of 32-bit pixels (`width` each, `stride` bytes apart), rows y0... of a picture
// `height` rows high, turned by 90 degrees counter-clockwise or clockwise into `out`: a
// transposition, four by four pixels at a time. `db` and `dbl` are the bits of `out` and the
// length of its lines.
void turnRowsInto(const QRgb *rowsBits, qsizetype stride, int width, int rows, int y0, int height,
                  bool counterClockwise, uchar *db, qsizetype dbl)
{
    const auto *sb = reinterpret_cast<const uchar *>(rowsBits);
    // Pixel (x, y0 + y) goes to row width-1-x, column y0+y (counter-clockwise) or to row x,
    // column height-1-(y0+y) (clockwise).
    auto target = [&](int x, int y) -> QRgb * {
        return counterClockwise ? reinterpret_cast<QRgb *>(db + (width - 1 - x) * dbl) + (y0 + y)
                                : reinterpret_cast<QRgb *>(db + x * dbl) + (height - 1 - (y0 + y));
    };
    auto source = [&](int x, int y) { return reinterpret_cast<const QRgb *>(sb + y * stride) + x; };
    int y = 0;
#if defined(__SSE2__)
    for (; y + 4 <= rows; y += 4) {
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source(x, y)));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source(x, y + 1)));
            const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source(x, y + 2)));
            const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source(x, y + 3)));
            // c[k]: column x+k, rows y..y+3.
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                  _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
            for (int k = 0; k < 4; ++k) {
                if (counterClockwise)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(target(x + k, y)), c[k]);
                else // the rows run backwards: y+3 comes first
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(target(x + k, y + 3)),
                                     _mm_shuffle_epi32(c[k], _MM_SHUFFLE(0, 1, 2, 3)));
            }
        }
        for (; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                *target(x, y + k) = *source(x, y + k);
    }
#endif
    for (; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            *target(x, y) = *source(x, y);
}

} // namespace

QImage shapedStill(const QImage &frame, const Shape &shape, const QColor &fill, int red, int green,
                   int blue, int degrees)
{
    const int d = ((degrees % 360) + 360) % 360;
    const bool direct = !frame.isNull() && thirtyTwoBitFormat(frame) == frame.format()
                        && fill.alpha() == 255 && d % 90 == 0;
    if (!direct) {
        QImage still = copyShape(frame, shape, fill);
        addChannelOffsets(still, red, green, blue);
        return rotateCounterClockwise(still, degrees, fill);
    }
    const QRect area = shape.isNull() ? frame.rect() : shape.bounds().intersected(frame.rect());
    if (area.isEmpty())
        return {};
    quint32 addMask, subMask;
    offsetMasks(red, green, blue, &addMask, &subMask);
    const bool tinted = addMask != 0 || subMask != 0;
    // The whole frame, as it is: the still shares its pixels (a copy is made only if either is
    // changed later), which saves a pass over the whole picture before the encode.
    if (shape.isNull() && !tinted && d == 0)
        return frame;
    // Each row of the area: the inside tinted, the outside the tinted fill.
    const std::shared_ptr<const ShapeRuns> runs =
        shape.isNull() ? shapeRuns(Shape::rectangle(area), area) : shapeRuns(shape, area);
    QRgb outside = fill.rgba();
    if (tinted)
        offsetLine(&outside, &outside, 1, addMask, subMask);
    const int w = area.width(), h = area.height();
    const uchar *frameBits = frame.constBits();
    const qsizetype frameLine = frame.bytesPerLine();
    auto composeRow = [&](int y, QRgb *dst) {
        const QRgb *src = reinterpret_cast<const QRgb *>(frameBits + (area.y() + y) * frameLine) + area.x();
        int x = 0;
        for (const auto &[begin, end] : runs->rows[size_t(y)]) {
            std::fill(dst + x, dst + begin, outside);
            if (tinted)
                offsetLine(src + begin, dst + begin, end - begin, addMask, subMask);
            else
                std::copy(src + begin, src + end, dst + begin);
            x = end;
        }
        std::fill(dst + x, dst + w, outside);
    };
    const bool quarter = d == 90 || d == 270;
    QImage out(quarter ? QSize(h, w) : QSize(w, h), frame.format());
    if (out.isNull())
        return {};
    // Taken once: the bands below may be made on several threads, and asking a QImage for its
    // bits is not safe from more than one.
    uchar *outBits = out.bits();
    const qsizetype outLine = out.bytesPerLine();
    auto outRow = [&](int y) { return reinterpret_cast<QRgb *>(outBits + y * outLine); };

    // The rows are made a band at a time into a buffer that stays in the cache, and the band is
    // turned from there: no picture-sized copy between the two steps. Bands write disjoint parts
    // of the result.
    constexpr int Band = 32;
    auto makeBands = [&](int firstRow, int endRow) {
        if (d == 0) {
            for (int y = firstRow; y < endRow; ++y)
                composeRow(y, outRow(y));
            return;
        }
        std::vector<QRgb> band(size_t(Band) * size_t(w));
        for (int y0 = firstRow; y0 < endRow; y0 += Band) {
            const int rows = std::min(Band, endRow - y0);
            for (int i = 0; i < rows; ++i)
                composeRow(y0 + i, band.data() + size_t(i) * size_t(w));
            if (quarter) {
                turnRowsInto(band.data(), qsizetype(w) * 4, w, rows, y0, h, d == 90, outBits, outLine);
            } else { // a half turn: rows in reverse order, each read backwards
                for (int i = 0; i < rows; ++i) {
                    const QRgb *row = band.data() + size_t(i) * size_t(w);
                    std::reverse_copy(row, row + w, outRow(h - 1 - (y0 + i)));
                }
            }
        }
    };
    // A large still is shared out among idle threads of the pool (a part that finds none is made
    // here): the two steps are bound by memory, and a capture waits for them.
    const int parts = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    const int bands = (h + Band - 1) / Band;
    if (parts < 2 || bands < 4 * parts) {
        makeBands(0, h);
        return out;
    }
    auto partRows = [&](int part) {
        const int bandsPerPart = (bands + parts - 1) / parts;
        return std::pair{std::min(h, part * bandsPerPart * Band), std::min(h, (part + 1) * bandsPerPart * Band)};
    };
    QSemaphore done;
    int started = 0;
    for (int part = 1; part < parts; ++part) {
        const std::pair<int, int> rows = partRows(part);
        const bool pooled = QThreadPool::globalInstance()->tryStart([&, rows] {
            makeBands(rows.first, rows.second);
            done.release();
        });
        if (pooled)
            ++started;
        else
            makeBands(rows.first, rows.second);
    }
    const auto [first, end] = partRows(0);
    makeBands(first, end);
    done.acquire(started);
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
