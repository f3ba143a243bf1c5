#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// Drawing of position marks, shared by the position-mark screen, the annotated reports and the
// viewer. A mark is a filled square on a marker picture; the marked image carries a square of the
// same colour in its bottom-right corner (the colour key). Colours are stored as numbers
// 0x00BBGGRR.

inline constexpr int MarkSquareSize = 10;
inline constexpr int ColourKeySize = 40;

// The colour of a stored colour number; a number outside 0..0xFFFFFF reads as black (0).
QColor MarkColor(qint64 colorNumber);
qint64 MarkColorNumber(const QColor &color);

// Fills the square from topLeft to topLeft + (size, size), right and bottom edges excluded,
// clipped by the picture. A negative coordinate means "no position": nothing is drawn. A picture
// without colour (grey or indexed) is turned into a 32-bit one first, so the mark keeps its colour.
void DrawMarkSquare(QImage &picture, QPoint topLeft, qint64 colorNumber, int size = MarkSquareSize);

// The colour key of an image whose own size is `original`: the 40 x 40 square of its bottom-right
// corner, mapped onto `picture` when that is a scaled copy of the image (an invalid `original`
// means the picture is the image at its own size).
QRect ColourKeyRect(QSize picture, QSize original = {});
void DrawColourKey(QImage &picture, qint64 colorNumber, QSize original = {});
