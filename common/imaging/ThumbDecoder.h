#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Decodes an image file for display in a box of the given size. The result is no larger than
// needed to fill the box (it may be larger than the box; callers scale it down) and keeps the
// picture's proportions; originalSize, when given, receives the picture's own pixel size. A file
// that cannot be decoded gives a null image. Must be safe to call from several threads at once.
using ThumbDecoder = std::function<QImage(const QString &path, QSize target, QSize *originalSize)>;

// The default decoder: libjpeg-turbo's scaled decode for JPEG files (the cheapest DCT scale that
// still covers the box), Qt's image reader for anything else.
QImage DecodeScaledImage(const QString &path, QSize target, QSize *originalSize);

// The picture scaled (smoothly, keeping its proportions) to fit inside the box.
QImage FitImage(const QImage &image, QSize box);
