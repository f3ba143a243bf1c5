// The editor's canvas: what the mouse and the keys do on the picture for each tool, the objects
// being drawn, and the magnifier.
#include "common/imaging/UImgProc.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

// A round lens over the canvas showing the picture around the point it was opened at, twice as
// large. It stays where it was opened.
class MagnifierLens final : public QWidget
{
public:
    // With Size 150 and Magnification 2, the lens shows 37.5 viewport pixels on each side of its
    // centre, a 75 by 75 area drawn at 150 by 150.
    static constexpr int Size = 150;
    static constexpr qreal Magnification = 2;

    // The lens is a child of the viewport and is centred on the press point. The elliptic mask
    // makes it round. Mouse events pass through it to the view, so the release that closes it
    // still reaches canvasMouse.
    MagnifierLens(QGraphicsView *view, QPoint centre)
        : QWidget(view->viewport()), m_view(view), m_centre(centre)
    {
        setObjectName(QStringLiteral("magnifier"));
        setGeometry(centre.x() - Size / 2, centre.y() - Size / 2, Size, Size);
        setMask(QRegion(rect(), QRegion::Ellipse));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Half of the viewport span to enlarge: 150 / 2 / 2 = 37.5.
        const qreal half = Size / Magnification / 2;
        const QRectF around(QPointF(m_centre) - QPointF(half, half), QSizeF(2 * half, 2 * half));
        // The viewport square is mapped into scene coordinates, and its bounding rect is the scene
        // area rendered. IgnoreAspectRatio stretches that area over the whole widget.
        const QRectF source = m_view->mapToScene(around.toAlignedRect()).boundingRect();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The view's background is filled first, so parts of the lens beyond the scene are not
        // left unpainted.
        p.fillRect(rect(), m_view->backgroundBrush());
        m_view->scene()->render(&p, QRectF(rect()), source, Qt::IgnoreAspectRatio);
        p.setPen(QPen(Qt::gray, 2));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QGraphicsView *m_view;
    QPoint m_centre;
};

namespace {

// Returns true for tools that define their shape by press, drag and release. All other tools are
// left to the one-point-per-click path in canvasMouse, or are handled before it.
bool isDragTool(TFrmImgProc::Tool t)
{
    switch (t) {
    case TFrmImgProc::SelRect:
    case TFrmImgProc::SelEllipse:
    case TFrmImgProc::Lasso:
    case TFrmImgProc::ZoomRect:
    case TFrmImgProc::MeasureDragLen:
    case TFrmImgProc::InsertLine:
    case TFrmImgProc::InsertRect:
    case TFrmImgProc::InsertCircle:
    case TFrmImgProc::InsertImg:
    case TFrmImgProc::InsertText: return true;
    default: return false;
    }
}

// Only measuring and insert tools create an EditObject. Selection, zoom and wand tools return
// nullopt.
std::optional<EditObject::Kind> objectKind(TFrmImgProc::Tool t)
{
    switch (t) {
    case TFrmImgProc::MeasureArea: return EditObject::MeasureArea;
    case TFrmImgProc::MeasureLen: return EditObject::MeasureLength;
    case TFrmImgProc::MeasureDragLen: return EditObject::MeasureDrag;
    case TFrmImgProc::InsertLine: return EditObject::Line;
    case TFrmImgProc::InsertRect: return EditObject::Box;
    case TFrmImgProc::InsertCircle: return EditObject::Ellipse;
    case TFrmImgProc::InsertImg: return EditObject::Picture;
    case TFrmImgProc::InsertText: return EditObject::Text;
    case TFrmImgProc::InsertAngle: return EditObject::Angle;
    default: return std::nullopt;
    }
}

QPainterPath dragShape(TFrmImgProc::Tool t, QPointF from, QPointF to)
{
    QPainterPath path;
    // The rect is normalized, so a drag up and to the left still gives a positive size. Only
    // SelEllipse gives an ellipse. Every other tool, ZoomRect included, gets a rectangle.
    const QRectF r = QRectF(from, to).normalized();
    if (t == TFrmImgProc::SelEllipse)
        path.addEllipse(r);
    else
        path.addRect(r);
    return path;
}

// The last point follows the mouse until a shape is finished, so the click that ends it leaves
// copies of the same point at the end.
void dropRepeatedEnd(QPolygonF &points)
{
    // At least one point always remains. For example, {a, b, b, b} becomes {a, b}.
    while (points.size() > 1 && points.last() == points[points.size() - 2])
        points.removeLast();
}

QPainterPath closedPolygon(const QPolygonF &points)
{
    QPainterPath path;
    path.addPolygon(points);
    // Joins the last point back to the first, so an open trace shows and selects as a closed area.
    path.closeSubpath();
    return path;
}

} // namespace

QWidget *TFrmImgProc::magnifier() const
{
    return m_lens;
}

void TFrmImgProc::openMagnifier(QPoint viewportPos)
{
    // An earlier lens is closed first, so repeated right presses never stack lenses.
    closeMagnifier();
    m_lens = new MagnifierLens(imgEV1, viewportPos);
    m_lens->show();
}

void TFrmImgProc::closeMagnifier()
{
    delete m_lens.data();
}

void TFrmImgProc::setTool(Tool tool)
{
    // Anything half-drawn with the old tool is settled before the switch: kept if valid, otherwise
    // dropped.
    finishObject();
    finishPolygon();
    for (auto it = m_toolOf.cbegin(); it != m_toolOf.cend(); ++it) {
        // Signals are blocked while the tool buttons are re-checked, so the toggles emit nothing.
        const QSignalBlocker block(it.key());
        it.key()->setChecked(it.value() == tool);
    }
    if (m_tool == SelObj && tool != SelObj)
        for (EditObject *o : objects())
            o->setTextEditing(false);
    m_tool = tool;
    m_dragging = false;
    // The view drags by itself only for SelObj (rubber band) and ZoomDrag (hand scroll). For all
    // other tools canvasMouse handles the drag.
    imgEV1->setDragMode(tool == SelObj     ? QGraphicsView::RubberBandDrag
                        : tool == ZoomDrag ? QGraphicsView::ScrollHandDrag
                                           : QGraphicsView::NoDrag);
}

EditObject *TFrmImgProc::startObject(EditObject::Kind kind, QPointF at)
{
    finishObject();
    // The object starts with two copies of the press point. The first stays fixed and the last
    // follows the mouse through setLastPoint.
    m_creating = new EditObject(kind, QPolygonF{at, at}, m_nextStyle, &m_scale);
    m_scene->addItem(m_creating);
    return m_creating;
}

void TFrmImgProc::finishObject()
{
    EditObject *o = m_creating;
    if (!o)
        return;
    // m_creating is cleared before anything else, so a dropped object is never left referenced.
    m_creating = nullptr;
    QPolygonF pts = o->points();
    bool keep = true;
    switch (o->kind()) {
    case EditObject::MeasureArea:
    case EditObject::MeasureLength:
    case EditObject::Angle:
        dropRepeatedEnd(pts);
        // Length needs 2 points, while area and angle need 3.
        keep = pts.size() >= (o->kind() == EditObject::MeasureLength ? 2 : 3);
        break;
    case EditObject::Text:
        // A click without a real drag (under 4 units) gets a default box 120 wide and one font
        // line plus 8 high.
        if (pts.size() == 2 && QLineF(pts[0], pts[1]).length() < 4)
            pts[1] = pts[0] + QPointF(120, QFontMetricsF(o->style().font).height() + 8);
        break;
    // Lines, boxes, ellipses, pictures and drag-measures need two distinct points. A press and
    // release at the same spot deletes the object.
    default: keep = pts.size() == 2 && pts[0] != pts[1]; break;
    }
    if (!keep) {
        delete o;
        return;
    }
    o->setPoints(pts);
    // Only kept objects get the notifier that marks the document changed.
    o->setChangeNotifier([this] { setChanged(true); });
    setChanged(true);
    if (o->kind() == EditObject::Text)
        o->setTextEditing(true);
}

void TFrmImgProc::finishPolygon()
{
    if (m_trace.isEmpty())
        return;
    QPolygonF pts = m_trace;
    m_trace.clear();
    dropRepeatedEnd(pts);
    // With fewer than 3 points the selection is left as it was, but showSelection still runs.
    if (pts.size() >= 3)
        m_doc.setSelection(closedPolygon(pts));
    showSelection();
}

// Returns true when the canvas consumes the event and false to let the view handle it. The checks
// run in order: magnifier, SelObj, ZoomDrag and NoTool, a text being typed, click tools, drag
// tools, and then point-per-click tools.
bool TFrmImgProc::canvasMouse(QMouseEvent *me)
{
    const QEvent::Type type = me->type();
    const QPoint vp = me->position().toPoint();
    const QPointF at = imgEV1->mapToScene(vp);

    // The magnifier comes with the right button in every mode and goes with any release.
    if (type == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
        openMagnifier(vp);
        return true;
    }
    // The lens closes on any button's release, not only the right one.
    if (type == QEvent::MouseButtonRelease && m_lens) {
        closeMagnifier();
        return true;
    }
    // While the right button is held, nothing else reaches the tools.
    if (me->buttons() & Qt::RightButton)
        return true;

    if (m_tool == SelObj) {
        if (type == QEvent::MouseButtonDblClick) {
            for (QGraphicsItem *item : m_scene->items(at))
                if (auto *o = dynamic_cast<EditObject *>(item); o && o->kind() == EditObject::Text) {
                    o->setTextEditing(true);
                    return false;
                }
        }
        return false; // the view selects, moves and edits the objects
    }
    if (m_tool == ZoomDrag || m_tool == NoTool) {
        // A text being typed keeps its clicks.
        return m_tool == NoTool && !dynamic_cast<QGraphicsTextItem *>(m_scene->focusItem());
    }
    // Clicks inside a text being edited go to the text, not to the current tool.
    if (auto *text = dynamic_cast<QGraphicsTextItem *>(m_scene->focusItem());
        text && text->textInteractionFlags() != Qt::NoTextInteraction
        && text->sceneBoundingRect().contains(at))
        return false;

    const bool left = me->button() == Qt::LeftButton;
    if (m_tool == ZoomClick) {
        if (type == QEvent::MouseButtonPress && left) {
            // Ctrl halves the scale and a plain click doubles it. The view then centres on the
            // clicked point.
            const qreal factor = me->modifiers() & Qt::ControlModifier ? 0.5 : 2.0;
            imgEV1->scale(factor, factor);
            imgEV1->centerOn(at);
        }
        return true;
    }
    if (m_tool == MagicWand) {
        if (type == QEvent::MouseButtonPress && left) {
            m_doc.selectSimilar(at.toPoint());
            showSelection();
        }
        return true;
    }

    const auto kind = objectKind(m_tool);
    if (isDragTool(m_tool)) {
        switch (type) {
        case QEvent::MouseButtonPress:
            if (!left)
                return true;
            // m_dragging makes later moves and releases ignore drags that did not begin with a
            // left press.
            m_dragging = true;
            m_dragStart = at;
            if (kind)
                startObject(*kind, at);
            else if (m_tool == Lasso)
                m_trace = {at};
            return true;
        case QEvent::MouseMove:
            if (!m_dragging)
                return true;
            if (m_creating) {
                m_creating->setLastPoint(at);
            } else if (m_tool == Lasso) {
                m_trace << at;
                m_selItem->setPath(closedPolygon(m_trace));
                m_selItem->show();
            } else {
                m_selItem->setPath(dragShape(m_tool, m_dragStart, at));
                m_selItem->show();
            }
            return true;
        case QEvent::MouseButtonRelease: {
            if (!m_dragging)
                return true;
            m_dragging = false;
            if (m_creating) {
                m_creating->setLastPoint(at);
                finishObject();
            } else if (m_tool == SelRect) {
                // A rectangle selection is snapped to whole pixels with toAlignedRect.
                m_doc.setSelection(QRectF(m_dragStart, at).normalized().toAlignedRect());
            } else if (m_tool == SelEllipse) {
                m_doc.setSelection(dragShape(SelEllipse, m_dragStart, at));
            } else if (m_tool == Lasso) {
                m_trace << at;
                finishPolygon();
            } else if (m_tool == ZoomRect) {
                const QRectF r = QRectF(m_dragStart, at).normalized();
                // Rects under 2 units in either direction, such as a plain click, leave the zoom
                // unchanged.
                if (r.width() >= 2 && r.height() >= 2)
                    imgEV1->fitInView(r, Qt::KeepAspectRatio);
            }
            showSelection();
            return true;
        }
        default: return true;
        }
    }

    // Tools placing one point per click; a double click ends the shape (an angle ends at its
    // third point).
    switch (type) {
    case QEvent::MouseButtonPress:
        if (!left)
            return true;
        if (m_tool == SelPolygon) {
            // The trace starts as {A, A}, where the last point is the one that moves. Each later
            // press fixes it and appends a new moving copy: a click at B gives {A, B, B}.
            // dropRepeatedEnd later removes the leftover copy.
            if (m_trace.isEmpty())
                m_trace = {at, at};
            else
                m_trace.last() = at, m_trace << at;
            m_selItem->setPath(closedPolygon(m_trace));
            m_selItem->show();
        } else if (kind) {
            if (!m_creating) {
                startObject(*kind, at);
            } else {
                m_creating->setLastPoint(at);
                // For an angle, the first press gives {A, A} and the second gives {A, B, B}. The
                // third press sets C, and at three points the angle finishes.
                if (m_creating->kind() == EditObject::Angle && m_creating->points().size() == 3)
                    finishObject();
                else
                    m_creating->addPoint(at);
            }
        }
        return true;
    case QEvent::MouseMove:
        if (m_tool == SelPolygon && !m_trace.isEmpty()) {
            m_trace.last() = at;
            m_selItem->setPath(closedPolygon(m_trace));
        } else if (m_creating) {
            m_creating->setLastPoint(at);
        }
        return true;
    case QEvent::MouseButtonDblClick:
        // Qt sends the second press of a double click as MouseButtonDblClick, so the point of the
        // first press ends the shape.
        if (m_tool == SelPolygon)
            finishPolygon();
        else
            finishObject();
        return true;
    default: return true;
    }
}

// Returns true when the canvas consumes the key. Delete, Esc and Select All are routed through the
// toolbar buttons, so they run the same code as a click.
bool TFrmImgProc::canvasKey(QKeyEvent *event)
{
    // Keys go to a text being typed, except Esc, which ends the typing.
    if (auto *text = dynamic_cast<QGraphicsTextItem *>(m_scene->focusItem());
        text && text->textInteractionFlags() != Qt::NoTextInteraction) {
        if (event->key() != Qt::Key_Escape)
            return false;
        // Esc ends text editing on every object and clears scene focus, so the next keys go to the
        // canvas.
        for (EditObject *o : objects())
            o->setTextEditing(false);
        m_scene->setFocusItem(nullptr);
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // Esc keeps a valid object in progress but drops a polygon trace without selecting it.
        finishObject();
        m_trace.clear();
        sbDeSel->click();
        sbUnSelAllObj->click();
        return true;
    }
    if (event->key() == Qt::Key_Delete) {
        sbDelObj->click();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        sbSelAllObj->click();
        return true;
    }
    return false;
}
