#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Decodes an image file for display fitted in a box of the given size. The result keeps the
// picture's proportions and is at most about twice the fitted picture (callers scale it down);
// originalSize, when given, receives the picture's own pixel size. A file that cannot be decoded,
// or whose picture is refused as too large (logged), gives a null image and an invalid size.
// Must be safe to call from several threads at once.
using ThumbDecoder = std::function<QImage(const QString &path, QSize target, QSize *originalSize)>;

// The default decoder: libjpeg-turbo's scaled decode for JPEG content (the cheapest DCT scale that
// still covers the fitted picture), Qt's image reader for anything else, whatever the file's
// name; both within the limits of platform/imaging/DecodeLimits.h.
QImage DecodeScaledImage(const QString &path, QSize target, QSize *originalSize);

// The picture scaled (smoothly, keeping its proportions) to fit inside the box.
QImage FitImage(const QImage &image, QSize box);

// What a thumbnail shows for a file whose picture cannot be shown: a grey box, crossed out.
QImage PlaceholderThumbnail(QSize size);
