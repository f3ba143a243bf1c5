/*
 * Draws position-mark squares and colour keys into images. Stored 0x00BBGGRR numbers are turned
 * into colours through the platform's colour helpers. Both kinds of drawing go through
 * fillClipped, which clips the area to the picture and overwrites its pixels.
 */
#include "common/imaging/MarkDrawing.h"

#include "platform/ui/WinColor.h"

#include <QPainter>

namespace {

void fillClipped(QImage &picture, const QRect &rect, const QColor &color)
{
    const QRect area = rect.intersected(picture.rect());
    if (area.isEmpty())
        return;
    // Below 32 bits (grey or indexed) a coloured fill would lose its colour, so the image is
    // widened first, keeping alpha if it had any.
    if (picture.depth() < 32)
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter painter(&picture);
    // Source mode writes the colour as it is, alpha included, instead of blending it with the
    // pixels below.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, color);
}

} // namespace

QColor MarkColor(qint64 colorNumber)
{
    const QColor color = ui::colorFromWinColor(colorNumber);
    return color.isValid() ? color : QColor(Qt::black);
}

qint64 MarkColorNumber(const QColor &color)
{
    return ui::winColorFromColor(color);
}

void DrawMarkSquare(QImage &picture, QPoint topLeft, qint64 colorNumber, int size)
{
    if (picture.isNull() || topLeft.x() < 0 || topLeft.y() < 0 || size <= 0)
        return;
    fillClipped(picture, QRect(topLeft, QSize(size, size)), MarkColor(colorNumber));
}

QRect ColourKeyRect(QSize picture, QSize original)
{
    if (!original.isValid() || original.isEmpty())
        original = picture;
    // When the original is smaller than 40 pixels, the key starts at negative coordinates and
    // fillClipped cuts it down to the picture.
    const QRect key(original.width() - ColourKeySize, original.height() - ColourKeySize,
                    ColourKeySize, ColourKeySize);
    if (original == picture)
        return key;
    // Both corners scale with the picture, so the key still ends at its bottom-right edge.
    const double sx = double(picture.width()) / original.width();
    const double sy = double(picture.height()) / original.height();
    const QPoint from(qRound(key.left() * sx), qRound(key.top() * sy));
    // Example: an original of 800 x 600 shown as 400 x 300. Its key starts at (760, 560), which
    // scales by 0.5 to (380, 280) and ends at (399, 299): a 20 x 20 square.
    return QRect(from, QPoint(picture.width() - 1, picture.height() - 1));
}

void DrawColourKey(QImage &picture, qint64 colorNumber, QSize original)
{
    if (picture.isNull())
        return;
    fillClipped(picture, ColourKeyRect(picture.size(), original), MarkColor(colorNumber));
}
