#include "common/imaging/ImageEditDocument.h"

#include "platform/imaging/PixelOps.h"

#include <QPainter>

#include <algorithm>

void ImageEditDocument::load(const QImage &picture)
{
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    m_selection = {};
    m_undo = m_redo = {};
}

void ImageEditDocument::setSelection(const QRect &rect)
{
    m_selection = rect.normalized().intersected(m_picture.rect());
}

void ImageEditDocument::record()
{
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
    QPainter p(&m_picture);
    p.drawImage(m_selection.topLeft(), part);
}

void ImageEditDocument::negative()
{
    applyToTarget([](QImage &img) { img.invertPixels(QImage::InvertRgb); });
}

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

bool ImageEditDocument::crop()
{
    if (!hasSelection())
        return false;
    m_picture = m_picture.copy(m_selection);
    m_selection = {};
    m_undo = m_redo = {};
    return true;
}

void ImageEditDocument::undo()
{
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
