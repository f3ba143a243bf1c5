#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QRect>

// Pixel operations on QImage shared by the live view, the still capture and the image editor.
namespace imaging {

// A region of a picture in picture pixels. An ellipse is the one inscribed in `rect`; a polygon
// uses `polygon` (its bounding rectangle is the region's extent).
struct Shape
{
    enum Kind { None, Rectangle, Ellipse, Polygon };
    Kind kind = None;
    QRect rect;
    QPolygon polygon;

    bool isNull() const { return kind == None; }
    QRect bounds() const;

    static Shape rectangle(const QRect &r) { return {Rectangle, r, {}}; }
    static Shape ellipse(const QRect &r) { return {Ellipse, r, {}}; }
    static Shape ellipse(QPoint centre, int width, int height);
    static Shape polygonShape(const QPolygon &p) { return {Polygon, p.boundingRect(), p}; }
};

// Adds the offsets (each -255..255) to the red, green and blue value of every pixel, each result
// clamped to 0..255. Alpha is kept. The image is converted to a 32-bit format when it has none.
void addChannelOffsets(QImage &image, int red, int green, int blue);
// The same as a copy; `image` itself is returned untouched when all offsets are 0.
QImage withChannelOffsets(const QImage &image, int red, int green, int blue);

// The part of `image` under `shape`: its bounding rectangle (clipped to the picture), with every
// pixel outside the shape set to `fill`. A null shape copies the whole picture.
QImage copyShape(const QImage &image, const Shape &shape, const QColor &fill = Qt::white);

// The still of a frame: the part under `shape` (outside it `fill`, as copyShape), then the
// channel offsets (as addChannelOffsets), then the turn (as rotateCounterClockwise), with the
// same pixels as those three calls one after another. For a 32-bit frame, an opaque fill and a
// turn by a multiple of 90 degrees it takes two passes over the pixels instead of five, and the
// shape's outline is worked out once for as long as shape and frame size stay the same.
QImage shapedStill(const QImage &frame, const Shape &shape, const QColor &fill, int red, int green,
                   int blue, int degrees);

// Turns the picture counter-clockwise by `degrees`. Multiples of 90 are exact (90 and 270 swap
// width and height; the top edge becomes the left edge at 90); other angles are turned smoothly
// on a canvas large enough for the result, its uncovered corners filled with `background`.
QImage rotateCounterClockwise(const QImage &image, int degrees, const QColor &background = Qt::white);

} // namespace imaging
