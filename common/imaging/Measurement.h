#pragma once

#include <QPolygonF>
#include <QString>
#include <QStringList>

class QImage;

// Measuring on a picture: a length is pixels times the size of one pixel in the chosen unit
// times the scale factor; an area is square pixels times the sizes of a pixel across and down
// times the scale factor squared (the scale applies to both directions).
namespace measure {

// In the order of the editor's unit list.
enum Unit { Pixel, Inch, Kilometre, Metre, Centimetre, Millimetre, Micrometre, Nanometre, UnitCount };

// "像素", "英寸", "公里", "米", "厘米", "毫米", "微米", "纳米".
QStringList unitNames();
// How many of the unit make one inch (1 for pixels, which have no physical size).
double unitsPerInch(Unit unit);

// A picture's resolution in dots per inch across or down (imaging::dotsPerInch): what its file
// stated, never the screen's.
double pictureDpi(const QImage &picture, Qt::Orientation direction);

struct Scale
{
    Unit unit = Millimetre;
    double factor = 1;
    double dpiX = 96, dpiY = 96;

    // The size of one pixel in the unit, across and down (1 in pixels), without the factor.
    double pixelWidth() const;
    double pixelHeight() const;
    double length(QPointF from, QPointF to) const;
    // The sum of the segments; `closed` adds the segment from the last point back to the first.
    double length(const QPolygonF &points, bool closed) const;
    // The area the closed polygon encloses (its sides may cross: the shoelace sum's size).
    double area(const QPolygonF &points) const;
};

// The texts a measurement shows beside itself: the value with two decimals and the unit, e.g.
// "长度：26.46 毫米", "周长：…", "面积：700.06 平方毫米".
QString lengthHint(double value, Unit unit);
QString perimeterHint(double value, Unit unit);
QString areaHint(double value, Unit unit);
// The angle at `vertex` between the arms towards a and b, 0..180 degrees: "角度：45.0°".
double angleDegrees(QPointF a, QPointF vertex, QPointF b);
QString angleHint(double degrees);

} // namespace measure
