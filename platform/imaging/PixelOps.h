#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QRect>

#include <memory>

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

// The still shapedStill makes, made in bands of rows from the top on idle threads of the pool while
// its reader takes the rows already there: a capture's encoder starts on the first rows instead
// of waiting for the whole picture. Only for what shapedStill makes in two passes and not the
// whole frame as it is; otherwise (and for a shape outside the frame) the still is not valid and
// has no rows. Its pixels are the frame's at the moment it was made (the frame is shared, not
// copied).
class StillInBands
{
public:
    // WholePicture keeps every row for image(). ReadOnce keeps only the rows of the last few bands:
    // the reader asks for rows from the top (at most 16 at a time, from a multiple of 16), and the
    // memory of rows it has passed holds rows below.
    enum Use { WholePicture, ReadOnce };

    StillInBands(const QImage &frame, const Shape &shape, const QColor &fill, int red, int green, int blue,
                 int degrees, Use use);
    // The bands nobody has taken are never made; none under way is waited for.
    ~StillInBands();
    StillInBands(const StillInBands &) = delete;
    StillInBands &operator=(const StillInBands &) = delete;

    bool isValid() const { return d != nullptr; }
    QSize size() const;
    // Rows [first, first + count), once they are made (those no thread has taken yet are made
    // here): where row `first` starts, the next ones *bytesPerLine apart, in the layout of the
    // frame's 32-bit format. Read once, valid until rows of a later band are asked for.
    const uchar *rows(int first, int count, qsizetype *bytesPerLine);
    // The whole still, once all of it is made; null when not valid or read once.
    QImage image();

private:
    struct State;
    std::shared_ptr<State> d;
};

// Turns the picture counter-clockwise by `degrees`. Multiples of 90 are exact (90 and 270 swap
// width and height; the top edge becomes the left edge at 90); other angles are turned smoothly
// on a canvas large enough for the result, its uncovered corners filled with `background`.
QImage rotateCounterClockwise(const QImage &image, int degrees, const QColor &background = Qt::white);

} // namespace imaging
