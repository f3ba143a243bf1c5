/*
 * Turns pixel distances, perimeters, areas and angles measured on a picture into the chosen unit,
 * using the picture's resolution and a scale factor, and formats them as hint texts. Scale's
 * length and area methods both rest on pixelWidth and pixelHeight. The hint functions look up the
 * unit's name in unitNames by the enum's value.
 */
#include "common/imaging/Measurement.h"

#include "platform/imaging/Resolution.h"

#include <QImage>
#include <QLineF>

#include <cmath>

namespace measure {

QStringList unitNames()
{
    return {QStringLiteral("像素"), QStringLiteral("英寸"), QStringLiteral("公里"),
            QStringLiteral("米"),   QStringLiteral("厘米"), QStringLiteral("毫米"),
            QStringLiteral("微米"), QStringLiteral("纳米")};
}

double unitsPerInch(Unit unit)
{
    switch (unit) {
    case Inch: return 1;
    case Kilometre: return 2.54 / 100000;
    case Metre: return 2.54 / 100;
    case Centimetre: return 2.54;
    case Millimetre: return 2.54 * 10;
    case Micrometre: return 2.54 * 10000;
    case Nanometre: return 2.54 * 10000000;
    default: return 1;
    }
}

double pictureDpi(const QImage &picture, Qt::Orientation direction)
{
    const QSizeF dpi = imaging::dotsPerInch(picture);
    // A picture that states no resolution falls back to imaging::DefaultDotsPerInch.
    if (!dpi.isValid())
        return imaging::DefaultDotsPerInch;
    return direction == Qt::Horizontal ? dpi.width() : dpi.height();
}

double Scale::pixelWidth() const
{
    // Example: millimetres at 96 dpi give 25.4 / 96 ≈ 0.2646 mm per pixel, so 100 pixels across
    // measure 26.46 mm. The floor of 1e-6 keeps a zero resolution from dividing by zero.
    return unit == Pixel ? 1.0 : unitsPerInch(unit) / std::max(1e-6, dpiX);
}

double Scale::pixelHeight() const
{
    return unit == Pixel ? 1.0 : unitsPerInch(unit) / std::max(1e-6, dpiY);
}

double Scale::length(QPointF from, QPointF to) const
{
    const double dx = (to.x() - from.x()) * pixelWidth(), dy = (to.y() - from.y()) * pixelHeight();
    return std::hypot(dx, dy) * factor;
}

double Scale::length(const QPolygonF &points, bool closed) const
{
    double sum = 0;
    for (int i = 1; i < points.size(); ++i)
        sum += length(points[i - 1], points[i]);
    // Closing needs at least three points. With two, the way back would only repeat the one
    // segment.
    if (closed && points.size() > 2)
        sum += length(points.last(), points.first());
    return sum;
}

double Scale::area(const QPolygonF &points) const
{
    double twice = 0;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF a = points[i], b = points[(i + 1) % points.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    // Example: a 10 x 10 pixel square in millimetres at 96 dpi gives 100 × 0.2646² ≈ 7.00 square
    // millimetres. Fewer than three points enclose nothing, and the sum cancels to 0.
    return std::abs(twice) / 2 * pixelWidth() * pixelHeight() * factor * factor;
}

namespace {
QString number(double v)
{
    return QString::number(v, 'f', 2);
}
} // namespace

QString lengthHint(double value, Unit unit)
{
    // value returns an empty name for a unit outside the list.
    return QStringLiteral("长度：%1 %2").arg(number(value), unitNames().value(unit));
}

QString perimeterHint(double value, Unit unit)
{
    return QStringLiteral("周长：%1 %2").arg(number(value), unitNames().value(unit));
}

QString areaHint(double value, Unit unit)
{
    return QStringLiteral("面积：%1 平方%2").arg(number(value), unitNames().value(unit));
}

double angleDegrees(QPointF a, QPointF vertex, QPointF b)
{
    const QLineF armA(vertex, a), armB(vertex, b);
    if (armA.length() == 0 || armB.length() == 0)
        return 0;
    // angleTo measures anticlockwise from 0 to 360, so a turn of 270 degrees is folded to 90, the
    // smaller angle between the arms.
    const double d = armA.angleTo(armB);
    return d > 180 ? 360 - d : d;
}

QString angleHint(double degrees)
{
    return QStringLiteral("角度：%1°").arg(QString::number(degrees, 'f', 1));
}

} // namespace measure
