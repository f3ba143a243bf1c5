#include "platform/imaging/PixelOps.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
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

namespace {

// Whether shapedStill makes the still itself (rather than by the three steps): a 32-bit frame, an
// opaque fill and a turn by a multiple of 90 degrees. `d` is the turn in 0..359.
bool composedDirectly(const QImage &frame, const QColor &fill, int d)
{
    return !frame.isNull() && thirtyTwoBitFormat(frame) == frame.format() && fill.alpha() == 255 && d % 90 == 0;
}

int normalisedDegrees(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

} // namespace

// Everything the bands share. Rows of the result are made a band at a time, in the order the
// bands are taken, into slots: the whole picture has a slot for every band; a still read once has
// a few, each used again once its reader has passed its band, so that the rows stay in the cache
// and no picture-sized memory is touched.
struct StillInBands::State
{
    // Rows of the result per band: a multiple of the 16 rows a JPEG encoder takes at a time (and
    // of the four the turn moves at once), small enough that the first band is there soon. With a
    // quarter turn a band reads a piece of every row of the frame: at 64 pixels (256 bytes) those
    // reads run two to four times faster than at 32, and wider bands gain nothing more.
    static constexpr int Band = 64;
    // Slots of a still read once: how far the pool may work ahead of the reader.
    static constexpr int ReadOnceSlots = 6;
    // A band taken and Open is being made into its slot; Done, its slot holds it; Skipped, its
    // slot was never written (the reader made the band in its own rows).
    enum BandState : int { Open, Done, Skipped };

    QImage frame; // kept for its pixels, which the bands read through frameBits
    const uchar *frameBits = nullptr;
    qsizetype frameLine = 0;
    std::shared_ptr<const ShapeRuns> runs;
    QRect area;
    quint32 addMask = 0, subMask = 0;
    bool tinted = false;
    QRgb outside = 0;
    int d = 0;
    QSize size;
    QImage store; // the slots, one after another: Band rows each
    uchar *slotBits = nullptr;
    qsizetype slotLine = 0;
    int slotCount = 0;
    int bands = 0;
    bool readOnce = false;

    std::atomic<int> next{0};     // the next band nobody has taken
    std::atomic<int> released{0}; // bands from the top the reader has passed
    std::unique_ptr<std::atomic<int>[]> state; // per band, its BandState
    // Counts every change a thread may wait for (a band finished or passed, the work stopped):
    // waiting takes no lock, so a thread taken off its processor never holds up another.
    std::atomic<unsigned> changes{0};

    // The reader's own rows (read once): a band it makes itself goes here, never into a slot.
    QImage own;
    int readBand = -1;
    const uchar *readRows = nullptr;
    qsizetype readLine = 0;

    uchar *slot(int band) const { return slotBits + qsizetype(band % slotCount) * Band * slotLine; }
    int bandEnd(int band) const { return std::min(size.height(), (band + 1) * Band); }

    // The inside of row y of the area between columns xa and xb (tinted), the outside the tinted
    // fill, into dst (which stands for column xa).
    void composeSegment(int y, int xa, int xb, QRgb *dst) const
    {
        const QRgb *src = reinterpret_cast<const QRgb *>(frameBits + (area.y() + y) * frameLine) + area.x();
        int x = xa;
        for (const auto &run : runs->rows[size_t(y)]) {
            const int begin = std::max(run.first, xa), end = std::min(run.second, xb);
            if (begin >= end) {
                if (run.first >= xb)
                    break;
                continue;
            }
            std::fill(dst + (x - xa), dst + (begin - xa), outside);
            if (tinted)
                offsetLine(src + begin, dst + (begin - xa), end - begin, addMask, subMask);
            else
                std::copy(src + begin, src + end, dst + (begin - xa));
            x = end;
        }
        std::fill(dst + (x - xa), dst + (xb - xa), outside);
    }

    // Rows [r0, r1) of the result into dst, slotLine bytes apart. A quarter turn makes them from
    // columns of the area: tiles of those columns, a few rows of the area high, are made in a
    // buffer that stays in the cache and turned from there.
    void makeRows(int r0, int r1, uchar *dst) const
    {
        const int w = area.width(), h = area.height();
        auto row = [&](int r) { return reinterpret_cast<QRgb *>(dst + (r - r0) * slotLine); };
        if (d == 0) {
            for (int r = r0; r < r1; ++r)
                composeSegment(r, 0, w, row(r));
        } else if (d == 180) { // rows in reverse order, each read backwards
            for (int r = r0; r < r1; ++r) {
                composeSegment(h - 1 - r, 0, w, row(r));
                std::reverse(row(r), row(r) + w);
            }
        } else {
            // Counter-clockwise, result row r is column w-1-r of the area; clockwise, column r.
            const int n = r1 - r0;
            const int xa = d == 90 ? w - r1 : r0;
            constexpr int TileRows = 32;
            QRgb tile[TileRows * Band];
            for (int y0 = 0; y0 < h; y0 += TileRows) {
                const int rows = std::min(TileRows, h - y0);
                for (int i = 0; i < rows; ++i)
                    composeSegment(y0 + i, xa, xa + n, tile + i * n);
                turnRowsInto(tile, qsizetype(n) * 4, n, rows, y0, h, d == 90, dst, slotLine);
            }
        }
    }

    void changed()
    {
        changes.fetch_add(1, std::memory_order_release);
        changes.notify_all();
    }

    void setState(int band, BandState to)
    {
        state[size_t(band)].store(to, std::memory_order_release);
        changed();
    }

    // Whether band t may be made into its slot: the reader has passed the bands the slot held
    // before, and the last that was written there is finished (a helper the reader did not wait
    // for may still be writing an earlier one).
    bool slotFree(int t) const
    {
        if (t >= released.load(std::memory_order_acquire) + slotCount)
            return false;
        for (int u = t - slotCount; u >= 0; u -= slotCount) {
            const int st = state[size_t(u)].load(std::memory_order_acquire);
            if (st != Skipped)
                return st == Done;
        }
        return true;
    }

    // Takes the next band into its slot when that is free.
    bool takeIntoSlot()
    {
        int t = next.load(std::memory_order_relaxed);
        while (t < bands && slotFree(t)) {
            if (next.compare_exchange_weak(t, t + 1)) {
                makeRows(t * Band, bandEnd(t), slot(t));
                setState(t, Done);
                return true;
            }
        }
        return false;
    }

    // A helper on the pool: bands until none is left, waiting while the reader is behind.
    void help()
    {
        for (;;) {
            const unsigned seen = changes.load(std::memory_order_acquire);
            if (takeIntoSlot())
                continue;
            const int t = next.load(std::memory_order_relaxed);
            if (t >= bands)
                return;
            if (!slotFree(t))
                changes.wait(seen, std::memory_order_acquire);
        }
    }

    // The reader of a still read once, at band b: the band from its slot when it is done there;
    // otherwise the reader makes it itself, in its own rows. It never waits for a helper, which
    // on a busy machine may be off its processor for milliseconds.
    void readBandAt(int b)
    {
        released.store(b, std::memory_order_release);
        changed();
        readBand = b;
        int t = b;
        const bool mine = next.compare_exchange_strong(t, b + 1);
        if (!mine && state[size_t(b)].load(std::memory_order_acquire) == Done) {
            readRows = slot(b);
            readLine = slotLine;
            return;
        }
        makeRows(b * Band, bandEnd(b), own.bits());
        if (mine)
            setState(b, Skipped);
        readRows = own.constBits();
        readLine = own.bytesPerLine();
    }
};

StillInBands::StillInBands(const QImage &frame, const Shape &shape, const QColor &fill, int red, int green,
                           int blue, int degrees, Use use)
{
    const int deg = normalisedDegrees(degrees);
    if (!composedDirectly(frame, fill, deg))
        return;
    const QRect area = shape.isNull() ? frame.rect() : shape.bounds().intersected(frame.rect());
    if (area.isEmpty())
        return;
    auto s = std::make_shared<State>();
    offsetMasks(red, green, blue, &s->addMask, &s->subMask);
    s->tinted = s->addMask != 0 || s->subMask != 0;
    if (shape.isNull() && !s->tinted && deg == 0)
        return; // the frame itself is the still
    s->frame = frame;
    s->frameBits = s->frame.constBits();
    s->frameLine = s->frame.bytesPerLine();
    s->area = area;
    s->d = deg;
    // Each row of the area: the inside tinted, the outside the tinted fill.
    s->runs = shape.isNull() ? shapeRuns(Shape::rectangle(area), area) : shapeRuns(shape, area);
    s->outside = fill.rgba();
    if (s->tinted)
        offsetLine(&s->outside, &s->outside, 1, s->addMask, s->subMask);
    const bool quarter = deg == 90 || deg == 270;
    s->size = quarter ? area.size().transposed() : area.size();
    s->bands = (s->size.height() + State::Band - 1) / State::Band;
    s->readOnce = use == ReadOnce;
    s->slotCount = s->readOnce ? std::min(s->bands, State::ReadOnceSlots) : s->bands;
    s->store = s->readOnce ? QImage(s->size.width(), s->slotCount * State::Band, frame.format())
                           : QImage(s->size, frame.format());
    if (s->readOnce)
        s->own = QImage(s->size.width(), State::Band, frame.format());
    if (s->store.isNull() || (s->readOnce && s->own.isNull()))
        return;
    // Taken once: the bands are made on several threads, and asking a QImage for its bits is not
    // safe from more than one.
    s->slotBits = s->store.bits();
    s->slotLine = s->store.bytesPerLine();
    s->state.reset(new std::atomic<int>[size_t(s->bands)]);
    for (int b = 0; b < s->bands; ++b)
        s->state[size_t(b)].store(State::Open, std::memory_order_relaxed);
    // A large still is shared out among idle threads of the pool; bands nobody takes are made by
    // the reader. The work is bound by memory, and a capture waits for it.
    const int parts = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    // A helper keeps the state alive as long as it needs it: whoever drops the still never waits
    // for a helper still finishing a band nobody will read.
    if (parts >= 2 && s->bands >= 2 * parts) {
        for (int i = 1; i < parts; ++i) {
            if (!QThreadPool::globalInstance()->tryStart([state = s] { state->help(); }))
                break;
        }
    }
    d = std::move(s);
}

StillInBands::~StillInBands()
{
    if (!d)
        return;
    // Nothing more is started; a helper still making a band lets the state go when it is done.
    d->next.store(d->bands);
    d->changed();
}

QSize StillInBands::size() const
{
    return d ? d->size : QSize();
}

const uchar *StillInBands::rows(int first, int count, qsizetype *bytesPerLine)
{
    Q_ASSERT(d && d->readOnce && first >= 0 && count > 0 && first + count <= d->size.height());
    const int band = first / State::Band;
    Q_ASSERT((first + count - 1) / State::Band == band && band >= d->readBand);
    if (band != d->readBand)
        d->readBandAt(band);
    *bytesPerLine = d->readLine;
    return d->readRows + qsizetype(first - band * State::Band) * d->readLine;
}

QImage StillInBands::image()
{
    if (!d || d->readOnce)
        return {};
    while (d->takeIntoSlot()) {
    }
    for (int b = 0; b < d->bands; ++b) {
        for (;;) {
            const unsigned seen = d->changes.load(std::memory_order_acquire);
            if (d->state[size_t(b)].load(std::memory_order_acquire) == State::Done)
                break;
            d->changes.wait(seen, std::memory_order_acquire);
        }
    }
    return d->store;
}

QImage shapedStill(const QImage &frame, const Shape &shape, const QColor &fill, int red, int green,
                   int blue, int degrees)
{
    if (!composedDirectly(frame, fill, normalisedDegrees(degrees))) {
        QImage still = copyShape(frame, shape, fill);
        addChannelOffsets(still, red, green, blue);
        return rotateCounterClockwise(still, degrees, fill);
    }
    // The whole frame, as it is: the still shares its pixels (a copy is made only if either is
    // changed later), which saves a pass over the whole picture before the encode.
    if (shape.isNull() && red == 0 && green == 0 && blue == 0 && normalisedDegrees(degrees) == 0)
        return frame;
    return StillInBands(frame, shape, fill, red, green, blue, degrees, StillInBands::WholePicture).image();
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
