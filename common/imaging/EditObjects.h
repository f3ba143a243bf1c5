#pragma once

#include "common/imaging/Measurement.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QPen>
#include <QPolygonF>

#include <functional>

class QGraphicsTextItem;

// The look of an annotation object, and of the next one to be inserted.
struct ObjectStyle
{
    QPen pen{QColor(Qt::red), 1, Qt::SolidLine};
    QBrush brush{QColor(Qt::yellow), Qt::SolidPattern};
    QFont font;
    QImage picture; // picture objects only
    // The pen's width lies inside the frame of boxes, ellipses and pictures instead of being
    // centred on it, so a thick outline never grows the object.
    bool insideFrame = false;
};

// One annotation object of the editor's object layer, in picture coordinates. Boxes, ellipses,
// pictures and texts span the rectangle of their first two points; lines and drag lengths join
// two points; an angle has its vertex at the second of three points; the area measurement is a
// closed polygon, the length measurement an open polyline (its value leaves out the way back to
// the start, which the operator did not draw).
class EditObject final : public QGraphicsItem
{
public:
    enum Kind { Line, Box, Ellipse, Picture, Text, Angle, MeasureArea, MeasureLength, MeasureDrag };

    EditObject(Kind kind, const QPolygonF &points, const ObjectStyle &style,
               const measure::Scale *scale = nullptr);

    Kind kind() const { return m_kind; }
    QPolygonF points() const { return m_points; }
    void setPoints(const QPolygonF &points);
    void setLastPoint(QPointF p);
    void addPoint(QPointF p);

    const ObjectStyle &style() const { return m_style; }
    // The text editor follows the font and the pen's colour.
    void setStyle(const ObjectStyle &style);

    QString text() const;
    void setText(const QString &text);
    // The text object's in-place editor (null for other kinds).
    QGraphicsTextItem *textItem() const { return m_textItem; }
    void setTextEditing(bool on);

    // The measured value in the scale's unit (0 for objects that measure nothing) and the text
    // shown beside the object.
    double value() const;
    QString hint() const;
    bool isMeasurement() const;

    // Called after every change of the object (moved, edited, restyled).
    void setChangeNotifier(std::function<void()> notify) { m_notify = std::move(notify); }
    // Geometry or scale changed elsewhere: the label must be laid out again.
    void refresh();

    // Draws the object as it is saved: no selection marks. On the canvas the text object's
    // editor draws its own text.
    void paintObject(QPainter *painter, bool withText = true) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QRectF frame() const;
    QRectF hintRect() const;
    void changed();

    Kind m_kind;
    QPolygonF m_points;
    ObjectStyle m_style;
    const measure::Scale *m_scale;
    QGraphicsTextItem *m_textItem = nullptr;
    std::function<void()> m_notify;
};

// Paints the annotation objects of the scene onto a copy of `picture` (picture coordinates),
// smoothed, in the order they are stacked.
QImage PaintObjects(const QImage &picture, const QList<EditObject *> &objects);
