/*
 * Implements the annotation item, whose kind, points and style decide both its outline on the
 * scene and its measured value. Every geometry change goes through refresh, which keeps the text
 * editor placed and sized on the frame and repaints the item. changed forwards moves, restyles and
 * text edits to the notifier set by the owner. paintObject serves two callers. The canvas paint
 * adds the dashed selection mark and leaves text to the child editor. PaintObjects burns all
 * objects into a copy of the picture, using their scene transforms.
 */
#include "common/imaging/EditObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

EditObject::EditObject(Kind kind, const QPolygonF &points, const ObjectStyle &style,
                       const measure::Scale *scale)
    : m_kind(kind), m_points(points), m_style(style), m_scale(scale)
{
    // ItemSendsGeometryChanges is required for itemChange to receive ItemPositionHasChanged, which
    // is how a drag reaches the notifier.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
    if (kind == Text) {
        m_textItem = new QGraphicsTextItem(this);
        m_textItem->setFont(style.font);
        m_textItem->setDefaultTextColor(style.pen.color());
        // The editor ignores the mouse until setTextEditing turns it on, so a click selects and
        // moves the object instead of placing a cursor.
        m_textItem->setAcceptedMouseButtons(Qt::NoButton);
        QObject::connect(m_textItem->document(), &QTextDocument::contentsChanged,
                         m_textItem, [this] { changed(); });
    }
    refresh();
}

// With two or more points, only the first two count, and the rectangle is normalized so that
// dragging up or left still gives a positive size: (50,40) and (10,10) give 10,10 with size 40x30.
QRectF EditObject::frame() const
{
    if (m_points.isEmpty())
        return {};
    if (m_points.size() == 1)
        return QRectF(m_points[0], QSizeF(0, 0));
    return QRectF(m_points[0], m_points[1]).normalized();
}

void EditObject::setPoints(const QPolygonF &points)
{
    m_points = points;
    refresh();
}

void EditObject::setLastPoint(QPointF p)
{
    if (m_points.isEmpty())
        m_points << p;
    else
        m_points.last() = p;
    refresh();
}

void EditObject::addPoint(QPointF p)
{
    m_points << p;
    refresh();
}

void EditObject::refresh()
{
    prepareGeometryChange();
    if (m_textItem) {
        const QRectF r = frame();
        m_textItem->setPos(r.topLeft());
        // The width is kept at no less than 20, so a text object placed with a single click (frame
        // width 0) still has room to type.
        m_textItem->setTextWidth(std::max<qreal>(r.width(), 20));
    }
    update();
}

void EditObject::changed()
{
    if (m_notify)
        m_notify();
}

void EditObject::setStyle(const ObjectStyle &style)
{
    m_style = style;
    if (m_textItem) {
        m_textItem->setFont(style.font);
        m_textItem->setDefaultTextColor(style.pen.color());
    }
    refresh();
    changed();
}

QString EditObject::text() const
{
    return m_textItem ? m_textItem->toPlainText() : QString();
}

void EditObject::setText(const QString &text)
{
    if (m_textItem)
        m_textItem->setPlainText(text);
}

void EditObject::setTextEditing(bool on)
{
    if (!m_textItem)
        return;
    m_textItem->setTextInteractionFlags(on ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    m_textItem->setAcceptedMouseButtons(on ? Qt::AllButtons : Qt::NoButton);
    if (on)
        m_textItem->setFocus();
}

bool EditObject::isMeasurement() const
{
    return m_kind == MeasureArea || m_kind == MeasureLength || m_kind == MeasureDrag
           || m_kind == Angle;
}

double EditObject::value() const
{
    const measure::Scale scale = m_scale ? *m_scale : measure::Scale{};
    switch (m_kind) {
    // An area needs at least three points. Length and drag lengths run over all points, passing
    // false so that the path is not closed.
    case MeasureArea: return m_points.size() > 2 ? scale.area(m_points) : 0;
    case MeasureLength:
    case MeasureDrag: return scale.length(m_points, false);
    case Angle:
        // The angle is taken at the middle point and only once all three points exist; while the
        // second point is still being placed, the value is 0.
        return m_points.size() == 3 ? measure::angleDegrees(m_points[0], m_points[1], m_points[2])
                                    : 0;
    default: return 0;
    }
}

QString EditObject::hint() const
{
    const measure::Unit unit = m_scale ? m_scale->unit : measure::Millimetre;
    switch (m_kind) {
    case MeasureArea: return measure::areaHint(value(), unit);
    case MeasureLength: return measure::perimeterHint(value(), unit);
    case MeasureDrag: return measure::lengthHint(value(), unit);
    case Angle: return measure::angleHint(value());
    default: return {};
    }
}

QRectF EditObject::hintRect() const
{
    if (!isMeasurement() || m_points.isEmpty())
        return {};
    const QFontMetricsF fm(m_style.font);
    // The label box is the hint's width plus 6 by the font height plus 4. It sits 6 px right of
    // and below the angle's vertex or, for other kinds, the last point: a 60-px hint with 14-px
    // lines gives a 66x18 box.
    const QSizeF size(fm.horizontalAdvance(hint()) + 6, fm.height() + 4);
    const QPointF at = m_kind == Angle && m_points.size() > 1 ? m_points[1] : m_points.last();
    return QRectF(at + QPointF(6, 6), size);
}

QRectF EditObject::boundingRect() const
{
    // Half the pen width (at least 1) plus 3 is added to every side, so that thick strokes and the
    // selection mark stay inside; a pen of width 4 grows each side by 5.
    const qreal grow = std::max<qreal>(m_style.pen.widthF(), 1) / 2 + 3;
    QRectF r = m_points.boundingRect().adjusted(-grow, -grow, grow, grow);
    if (m_textItem)
        r = r.united(m_textItem->mapRectToParent(m_textItem->boundingRect()));
    return r.united(hintRect());
}

QPainterPath EditObject::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void EditObject::paintObject(QPainter *p, bool withText) const
{
    p->save();
    p->setPen(m_style.pen);
    p->setBrush(m_style.brush);
    // With insideFrame the frame shrinks by half the pen width, so the stroke's outer edge lies on
    // the frame; a 6-px pen insets it by 3 on every side.
    const qreal inset = m_style.insideFrame && m_style.pen.style() != Qt::NoPen
                            ? m_style.pen.widthF() / 2
                            : 0;
    const QRectF frame = this->frame().adjusted(inset, inset, -inset, -inset);
    switch (m_kind) {
    case Line:
    case MeasureDrag:
        if (m_points.size() > 1)
            p->drawLine(m_points[0], m_points[1]);
        break;
    case Box: p->drawRect(frame); break;
    case Ellipse: p->drawEllipse(frame); break;
    case Picture:
        if (!m_style.picture.isNull())
            p->drawImage(frame, m_style.picture);
        else
            p->drawRect(frame);
        break;
    case Text:
        if (m_style.brush.style() != Qt::NoBrush)
            p->fillRect(m_textItem->mapRectToParent(m_textItem->boundingRect()), m_style.brush);
        // On the canvas the child QGraphicsTextItem already paints the text, so only paint calls
        // that pass withText draw it here, which avoids drawing it twice.
        if (withText) {
            p->translate(m_textItem->pos());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, m_style.pen.color());
            m_textItem->document()->documentLayout()->draw(p, ctx);
        }
        break;
    case Angle:
    case MeasureLength: p->drawPolyline(m_points); break;
    case MeasureArea:
        // The area polygon is never filled, whatever the style's brush, so the measured region
        // stays visible beneath it.
        p->setBrush(Qt::NoBrush);
        p->drawPolygon(m_points);
        break;
    }
    p->restore();
    if (isMeasurement() && m_points.size() > 1) {
        const QRectF r = hintRect();
        p->save();
        p->setPen(Qt::black);
        p->setBrush(QToolTip::palette().color(QPalette::ToolTipBase));
        p->drawRect(r);
        p->setFont(m_style.font);
        p->drawText(r, Qt::AlignCenter, hint());
        p->restore();
    }
}

void EditObject::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    paintObject(painter, false);
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::white, 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(boundingRect().adjusted(1, 1, -1, -1));
    }
}

QVariant EditObject::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged)
        changed();
    return QGraphicsItem::itemChange(change, value);
}

QImage PaintObjects(const QImage &picture, const QList<EditObject *> &objects)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                     | QPainter::SmoothPixmapTransform);
    for (const EditObject *o : objects) {
        p.save();
        // A move changes the item's position, not its points, so sceneTransform is needed to put
        // each object where it sits on the scene.
        p.setTransform(o->sceneTransform());
        o->paintObject(&p);
        p.restore();
    }
    return out;
}
