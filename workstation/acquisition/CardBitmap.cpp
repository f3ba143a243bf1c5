/*
 * Builds and reads the capture card's display-buffer header. FillCardBitmapHeader sets the
 * picture's size, its padded image size and either its colour masks or a grey palette from the
 * card's form and bits. CardPictureImage checks that header against the buffer's capacity and
 * copies the bottom-up rows into a top-down QImage of the matching format. CardPictureTarget and
 * CardPaintOrigin then decide where that image is drawn on the view.
 */
#include "workstation/acquisition/CardBitmap.h"

#include "platform/okcard/CardLibrary.h"

#include <QColor>

#include <algorithm>
#include <cstring>

int FillCardBitmapHeader(CardBitmapHeader &h, int width, int height, int form, int bits)
{
    // Form 3 always ends up at 16 bits, whatever depth the card reported, so the bit-field branch
    // below sees 16.
    if (form == 3)
        bits = 16;
    h.size = 40;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = qint16(bits);
    // The image size counts the padded row length, not width times depth, so it matches what
    // CardPictureImage later requires of the buffer.
    h.sizeImage = okcard::BlockRowBytes(width, bits) * height;
    h.clrUsed = 0;
    const bool bitFields = form == 2 || form == 3 || form == 4;
    h.compression = bitFields ? BitFields : NoCompression;
    if (bitFields) {
        if (form == 3)
            h.colours[0] = 0x7C00, h.colours[1] = 0x03E0, h.colours[2] = 0x001F;
        else if (form == 2)
            h.colours[0] = 0xF800, h.colours[1] = 0x07E0, h.colours[2] = 0x001F;
        else if (bits == 32)
            h.colours[0] = 0xFF0000, h.colours[1] = 0xFF00, h.colours[2] = 0xFF;
    } else if (bits == 1 || bits == 4 || bits == 8) {
        // Gives 2, 16 or 256 entries; 256 fills the colours array exactly, which is why deeper
        // pictures get no palette.
        h.clrUsed = 1u << bits;
        for (quint32 i = 0; i < h.clrUsed; ++i) {
            const quint32 v = i % 256;
            // Each entry repeats one value in the blue, green and red bytes: entry 5 becomes
            // 0x050505.
            h.colours[i] = v | (v << 8) | (v << 16);
        }
    }
    // Zero for bit-field and unpaletted pictures, since clrUsed stays 0 on those paths.
    h.clrImportant = h.clrUsed;
    return int(h.clrUsed);
}

QImage CardPictureImage(const CardBitmapHeader &h, const uchar *pixels, qsizetype capacity)
{
    const int width = h.width, height = h.height, bits = h.bitCount;
    // The 8192 limit keeps stride times height well inside 64 bits before it is compared with the
    // capacity.
    if (!pixels || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return {};
    const qint64 stride = okcard::BlockRowBytes(width, bits);
    if (stride * height > capacity)
        return {};
    QImage::Format format = QImage::Format_Invalid;
    switch (bits) {
    case 8: format = QImage::Format_Indexed8; break;
    case 16:
        // Without bit fields a 16-bit picture is 5-5-5.
        format = h.compression == BitFields && h.greenMask() == 0x07E0 ? QImage::Format_RGB16
                                                                       : QImage::Format_RGB555;
        break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return {};
    }
    QImage out(width, height, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> palette(256, qRgb(0, 0, 0));
        // Palette entries get full alpha added; a palette shorter than 256 leaves the rest black.
        for (quint32 i = 0; i < std::min<quint32>(h.clrUsed, 256); ++i)
            palette[int(i)] = 0xff000000u | h.colours[i];
        if (h.clrUsed == 0) // no palette: grey levels
            for (int i = 0; i < 256; ++i)
                palette[i] = qRgb(i, i, i);
        out.setColorTable(palette);
    }
    // Copying the shorter of the two row lengths keeps either side from being overrun; the
    // source's padding bytes are dropped.
    const qsizetype copy = std::min<qsizetype>(out.bytesPerLine(), stride);
    for (int y = 0; y < height; ++y)
        memcpy(out.scanLine(y), pixels + stride * (height - 1 - y), size_t(copy));
    return out;
}

QRect CardPictureTarget(QSize view, QSize picture, bool matchSize, QPoint origin)
{
    if (matchSize)
        return QRect(QPoint(0, 0), view);
    return QRect(origin, picture);
}

QPoint CardPaintOrigin(QPoint clientTopLeftOnScreen)
{
    // Integer division makes x from -3 to 3 give 0, so x = 2 yields (4, 0) and x = 4 yields (0,
    // 0).
    return QPoint(clientTopLeftOnScreen.x() / 4 == 0 ? 4 : 0, 0);
}
