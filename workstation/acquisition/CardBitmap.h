#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

// The capture card's display buffer: a bitmap header followed by the picture, bottom row first
// (a positive height), rows padded to 4 bytes.

inline constexpr quint32 BitFields = 3; // compression: three colour masks follow the header
inline constexpr quint32 NoCompression = 0;

struct CardBitmapHeader
{
    qint32 size = 40;
    qint32 width = 0;
    qint32 height = 0;
    qint16 planes = 1;
    qint16 bitCount = 0;
    quint32 compression = NoCompression;
    qint64 sizeImage = 0;
    qint32 xPelsPerMeter = 0, yPelsPerMeter = 0;
    quint32 clrUsed = 0;
    quint32 clrImportant = 0;
    // The red, green and blue masks (first three) with bit fields, or the palette (blue lowest,
    // then green and red, the top byte 0).
    std::array<quint32, 256> colours{};

    quint32 redMask() const { return colours[0]; }
    quint32 greenMask() const { return colours[1]; }
    quint32 blueMask() const { return colours[2]; }
};

// Fills the header for a card picture of the form and bits the card reports and returns the number
// of palette colours. Form 3 (15-bit colour) is stored in 16 bits. Forms 2, 3 and 4 use bit
// fields (5-6-5, 5-5-5, and 8-8-8 for 32 bits); other forms have no masks. Only 1-, 4- and 8-bit
// pictures get a palette (grey): a deeper one would not fit the room the header has.
int FillCardBitmapHeader(CardBitmapHeader &header, int width, int height, int form, int bits);

// The picture the buffer holds, top row first; null when the header describes no picture this
// program can show or more rows than `capacity` bytes hold.
QImage CardPictureImage(const CardBitmapHeader &header, const uchar *pixels, qsizetype capacity);

// Where the card's picture is drawn on its view: stretched over the whole view when it matches
// the screen size, otherwise at its own size from the origin.
QRect CardPictureTarget(QSize view, QSize picture, bool matchSize, QPoint origin);

// The drawing origin: (4, 0) when the window's client area starts within 3 pixels of the
// screen's left edge (its first column would be hidden under the frame), else (0, 0).
QPoint CardPaintOrigin(QPoint clientTopLeftOnScreen);
