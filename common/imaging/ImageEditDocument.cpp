/*
 * Holds the picture being edited, an optional selection, and one step each of undo and redo. A
 * selection is kept as a bounding rectangle, a painter path for its outline, and a greyscale mask
 * over the rectangle that is either cached from a flood fill or painted from the path on request.
 * Pixel edits go through applyToTarget, which records the picture for undo and writes back only
 * the masked pixels of the selection. load and crop replace the picture and drop both undo and
 * redo.
 */
#include "common/imaging/ImageEditDocument.h"

#include "platform/imaging/PixelOps.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

// RGB32 is needed because the loops below read and write rows as QRgb.
void ImageEditDocument::load(const QImage &picture)
{
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    clearSelection();
    m_undo = m_redo = {};
}

void ImageEditDocument::clearSelection()
{
    m_selection = {};
    m_shape = {};
    m_mask = {};
    m_rectangular = true;
}

void ImageEditDocument::setSelectionRegion(const QPainterPath &shape, const QRect &bounds,
                                           bool rectangular)
{
    m_selection = bounds;
    m_shape = shape;
    m_rectangular = rectangular;
    m_mask = {};
    if (m_selection.isEmpty())
        clearSelection();
}

void ImageEditDocument::setSelection(const QRect &rect)
{
    // The rectangle is clipped to the picture, so a drag past the edge selects only the overlap; a
    // rectangle wholly outside comes out empty and clears the selection.
    const QRect r = rect.normalized().intersected(m_picture.rect());
    QPainterPath path;
    path.addRect(r);
    setSelectionRegion(path, r, true);
}

void ImageEditDocument::setSelection(const QPainterPath &shape)
{
    QPainterPath clip;
    clip.addRect(m_picture.rect());
    const QPainterPath clipped = shape.intersected(clip);
    setSelectionRegion(clipped, clipped.boundingRect().toAlignedRect().intersected(m_picture.rect()),
                       false);
    // A shape too thin to hold a pixel centre selects nothing.
    if (hasSelection()) {
        const QImage mask = selectionMask();
        bool any = false;
        for (int y = 0; y < mask.height() && !any; ++y) {
            const uchar *row = mask.constScanLine(y);
            any = std::any_of(row, row + mask.width(), [](uchar v) { return v != 0; });
        }
        if (!any)
            clearSelection();
    }
}

// Flood fill over 4-connected neighbours. A pixel joins when each of its channels is within
// tolerance of the seed's: with tolerance 10, a seed of (100,100,100) takes (110,95,100) but not
// (111,100,100).
void ImageEditDocument::selectSimilar(QPoint seed, int tolerance)
{
    clearSelection();
    if (!m_picture.rect().contains(seed))
        return;
    const int w = m_picture.width(), h = m_picture.height();
    const QRgb ref = m_picture.pixel(seed);
    auto alike = [&](QRgb c) {
        return std::abs(qRed(c) - qRed(ref)) <= tolerance
               && std::abs(qGreen(c) - qGreen(ref)) <= tolerance
               && std::abs(qBlue(c) - qBlue(ref)) <= tolerance;
    };
    // Each pixel is marked before it is pushed, so none enters the stack twice.
    QImage full(w, h, QImage::Format_Grayscale8);
    full.fill(0);
    std::vector<QPoint> stack{seed};
    full.scanLine(seed.y())[seed.x()] = 255;
    int x0 = seed.x(), x1 = seed.x(), y0 = seed.y(), y1 = seed.y();
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        for (const QPoint n : {QPoint(p.x() - 1, p.y()), QPoint(p.x() + 1, p.y()),
                               QPoint(p.x(), p.y() - 1), QPoint(p.x(), p.y() + 1)}) {
            if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h)
                continue;
            uchar &mark = full.scanLine(n.y())[n.x()];
            if (mark || !alike(reinterpret_cast<const QRgb *>(m_picture.constScanLine(n.y()))[n.x()]))
                continue;
            mark = 255;
            stack.push_back(n);
        }
    }
    const QRect bounds(QPoint(x0, y0), QPoint(x1, y1));
    // The outline shown on the canvas: the found pixels as runs per row.
    QList<QRect> runs;
    for (int y = y0; y <= y1; ++y) {
        const uchar *row = full.constScanLine(y);
        for (int x = x0; x <= x1;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            // A run is one stretch of marked pixels in a row: marks at x 3, 4, 5 and 8 give runs
            // of width 3 and width 1.
            while (x <= x1 && row[x])
                ++x;
            runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    QPainterPath path;
    path.addRegion(region);
    // setSelectionRegion resets the mask, so the flood-fill mask has to be stored after this call,
    // cropped to bounds so that it lines up with the selection.
    setSelectionRegion(path.simplified(), bounds, false);
    m_mask = full.copy(bounds);
}

QImage ImageEditDocument::selectionMask() const
{
    if (!hasSelection())
        return {};
    if (!m_mask.isNull())
        return m_mask;
    QImage mask(m_selection.size(), QImage::Format_Grayscale8);
    // A non-rectangular mask starts at 0 and the path is filled with 255, shifted so that the
    // selection's top-left is the mask's origin.
    mask.fill(m_rectangular ? 255 : 0);
    if (!m_rectangular) {
        QPainter p(&mask);
        p.translate(-m_selection.topLeft());
        p.fillPath(m_shape, QColor(255, 255, 255));
    }
    return mask;
}

void ImageEditDocument::record()
{
    // Only one step is kept: each edit overwrites the previous undo picture and forgets any redo.
    m_undo = m_picture;
    m_redo = {};
}

template<typename Op> void ImageEditDocument::applyToTarget(Op op)
{
    if (m_picture.isNull())
        return;
    record();
    if (!hasSelection()) {
        op(m_picture);
        return;
    }
    QImage part = m_picture.copy(m_selection);
    op(part);
    part = part.convertToFormat(QImage::Format_RGB32);
    const QImage mask = selectionMask();
    // Only pixels with a non-zero mask byte are copied back, so the edit follows the selection's
    // shape inside its rectangle.
    for (int y = 0; y < part.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(part.constScanLine(y));
        const uchar *inside = mask.constScanLine(y);
        QRgb *dst = reinterpret_cast<QRgb *>(m_picture.scanLine(m_selection.y() + y))
                    + m_selection.x();
        for (int x = 0; x < part.width(); ++x)
            if (inside[x])
                dst[x] = src[x];
    }
}

void ImageEditDocument::negative()
{
    applyToTarget([](QImage &img) { img.invertPixels(QImage::InvertRgb); });
}

// Adds intensity/10 of a four-neighbour Laplacian to each channel, with border pixels repeated
// beyond the edge. A centre of 100 with neighbours of 90 gives diff 40, and intensity 5 raises it
// to 120.
void ImageEditDocument::sharpen(int intensity)
{
    applyToTarget([intensity](QImage &img) {
        const QImage src = img.convertToFormat(QImage::Format_RGB32);
        img = src;
        const int w = src.width(), h = src.height();
        auto at = [&](int x, int y) {
            return reinterpret_cast<const QRgb *>(src.constScanLine(std::clamp(y, 0, h - 1)))
                [std::clamp(x, 0, w - 1)];
        };
        for (int y = 0; y < h; ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb c = at(x, y), l = at(x - 1, y), r = at(x + 1, y), u = at(x, y - 1),
                           d = at(x, y + 1);
                auto ch = [&](int (*get)(QRgb)) {
                    const int diff = 4 * get(c) - get(l) - get(r) - get(u) - get(d);
                    return std::clamp(get(c) + diff * intensity / 10, 0, 255);
                };
                out[x] = qRgb(ch(qRed), ch(qGreen), ch(qBlue));
            }
        }
    });
}

void ImageEditDocument::addOffsets(int red, int green, int blue)
{
    applyToTarget([=](QImage &img) { imaging::addChannelOffsets(img, red, green, blue); });
}

// Scales the distance from 128 by (100+c)/100, with c clamped to -100..100. Value 200 at contrast
// 50 gives 128+108 = 236, and contrast -100 maps every value to 128.
int ImageEditDocument::contrastValue(int value, int contrast)
{
    const int c = std::clamp(contrast, -100, 100);
    return std::clamp(int(std::lround((value - 128) * (100 + c) / 100.0)) + 128, 0, 255);
}

void ImageEditDocument::applyContrast(int contrast)
{
    uchar table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uchar(contrastValue(v, contrast));
    applyToTarget([&table](QImage &img) {
        img = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgb(table[qRed(row[x])], table[qGreen(row[x])], table[qBlue(row[x])]);
        }
    });
}

// Without a selection, returns false and changes nothing. Outside a non-rectangular shape, pixels
// take the colour outside.
bool ImageEditDocument::crop(const QColor &outside)
{
    if (!hasSelection())
        return false;
    QImage part = m_picture.copy(m_selection);
    if (!m_rectangular) {
        const QImage mask = selectionMask();
        const QRgb fill = outside.rgb();
        for (int y = 0; y < part.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(part.scanLine(y));
            const uchar *inside = mask.constScanLine(y);
            for (int x = 0; x < part.width(); ++x)
                if (!inside[x])
                    row[x] = fill;
        }
    }
    m_picture = part;
    clearSelection();
    m_undo = m_redo = {};
    return true;
}

void ImageEditDocument::undo()
{
    // The picture moves into redo and undo is emptied, so a second undo does nothing until a redo
    // or a new edit.
    if (!canUndo())
        return;
    m_redo = m_picture;
    m_picture = m_undo;
    m_undo = {};
}

void ImageEditDocument::redo()
{
    if (!canRedo())
        return;
    m_undo = m_picture;
    m_picture = m_redo;
    m_redo = {};
}
