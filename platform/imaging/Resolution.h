#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

// A picture's resolution: how many of its pixels make an inch, across and down. It travels with
// the picture as its dots per metre; a picture decoded from a file that states a resolution is
// marked, so that encoding it writes that resolution again.
namespace imaging {

// What a picture whose file states no resolution is measured at.
inline constexpr int DefaultDotsPerInch = 96;

// The resolution a JPEG file states in dots per inch: its JFIF density when that has a unit,
// otherwise the resolution in its Exif data. An invalid size when it states none (or nothing
// usable: a zero, a unit of none, data that points outside itself).
QSizeF jpegDotsPerInch(const QByteArray &jpeg);

// The picture's resolution from its dots per metre. Those are whole numbers, so a resolution of
// whole dots per inch is recovered exactly (72, not 72.009).
QSizeF dotsPerInch(const QImage &picture);

// Gives the picture a resolution its file stated (a valid size) and marks it as such; an invalid
// one gives it DefaultDotsPerInch, unmarked.
void setStatedResolution(QImage &picture, QSizeF dpi);
bool hasStatedResolution(const QImage &picture);

// Writes the resolution into the JFIF header at the start of the JPEG bytes, per inch, or per
// centimetre when that is what it is a whole number of. Bytes without that header stay as they
// are.
void setJfifDensity(QByteArray &jpeg, QSizeF dpi);

} // namespace imaging
