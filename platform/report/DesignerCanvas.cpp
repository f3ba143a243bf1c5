/*
 * Draws a DesignerDocument's template as bands stacked one under the other, and turns mouse, key
 * and drag-and-drop input into document edits. Every position comes from pixelsPerMm through
 * bandRect, toCanvas and objectRect, so painting and hit testing share one layout, and the
 * document's changed signal resizes and repaints the widget. A press picks a Drag mode and stores
 * its starting millimetres and rectangles. Moves then apply live edits computed from those
 * starting values, and the release calls endGesture to close the gesture the press opened, so a
 * whole drag becomes one undo step. Drawing a new object with a tool opens no gesture: the object
 * is added once, at release.
 */
#include "platform/report/DesignerCanvas.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace report {

namespace {

// All these constants are screen pixels, so they stay the same size at every zoom.
constexpr int kMarginPx = 24;  // around the sheet
constexpr int kHeaderPx = 18;  // a band's caption strip
// Side of each square resize handle, centred on the point it marks.
constexpr int kHandlePx = 7;
constexpr int kEdgePx = 4;     // how near a band's bottom edge a press grabs it
const QColor kSelection(0, 90, 200);

// The size in mm that a click with the palette gives each kind. A line is 60 mm wide and 0 high,
// so it lies flat. The value after the switch only serves values outside the enum.
QSizeF defaultSize(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return {40, 6};
    case ObjectKind::RichText: return {120, 20};
    case ObjectKind::Picture: return {40, 30};
    case ObjectKind::Line: return {60, 0};
    case ObjectKind::Rectangle: return {40, 20};
    case ObjectKind::Chart: return {100, 60};
    }
    return {20, 10};
}

} // namespace

// The grey window colour shows around the white sheet. Mouse tracking lets moves without a pressed
// button reach mouseMoveEvent, which sets the cursor. A document change can alter band heights, so
// the widget is resized as well as repainted.
DesignerCanvas::DesignerCanvas(DesignerDocument *doc, QWidget *parent) : QWidget(parent), m_doc(doc)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
    connect(m_doc, &DesignerDocument::changed, this, [this] {
        updateSize();
        update();
    });
    connect(m_doc, &DesignerDocument::selectionChanged, this, qOverload<>(&QWidget::update));
    updateSize();
}

// A Text object bound to a column shows "[column]" as its text; RichText, Picture and Chart keep
// the column instead. A Rectangle starts with a visible frame. Everything else keeps the
// ReportObject defaults.
ReportObject DesignerCanvas::newObject(ObjectKind kind, QPointF pos, const QString &column)
{
    ReportObject o;
    o.kind = kind;
    o.rect = QRectF(pos, defaultSize(kind));
    switch (kind) {
    case ObjectKind::Text:
        o.text = column.isEmpty() ? QStringLiteral("文本") : QLatin1Char('[') + column + QLatin1Char(']');
        o.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case ObjectKind::RichText:
    case ObjectKind::Picture:
    case ObjectKind::Chart:
        o.column = column;
        break;
    case ObjectKind::Rectangle:
        o.frame.visible = true;
        break;
    case ObjectKind::Line:
        break;
    }
    return o;
}

// At 96 dpi and zoom 1 this gives 96 / 25.4 ≈ 3.78 px per mm. While the widget has no screen, 96
// dpi is assumed.
double DesignerCanvas::pixelsPerMm() const
{
    const double dpi = screen() ? screen()->logicalDotsPerInchX() : 96;
    return m_zoom * dpi / 25.4;
}

// The zoom is held to 0.25..4. The size is recomputed because every pixel measure scales with it.
void DesignerCanvas::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    updateSize();
    update();
}

void DesignerCanvas::setTool(std::optional<ObjectKind> kind)
{
    m_tool = kind;
    setCursor(kind ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Each band body sits below its own caption strip, after all earlier bands and their strips.
// Example at 3.78 px/mm, for band 1 after a 20 mm band 0: y = 24 + 18 + 75.6 + 18 = 135.6. The
// left edge is the sheet edge plus the page's left margin, and the width is the content width.
// band must index an existing band.
QRectF DesignerCanvas::bandRect(int band) const
{
    const ReportTemplate &t = m_doc->tpl();
    const double s = pixelsPerMm();
    double y = kMarginPx;
    for (int i = 0; i < band; ++i)
        y += kHeaderPx + t.bands.at(i).height * s;
    y += kHeaderPx;
    return QRectF(kMarginPx + t.page.margins.left * s, y, t.page.contentRect().width() * s,
                  t.bands.at(band).height * s);
}

// mm is measured from the band body's top-left corner, not from the sheet.
QPointF DesignerCanvas::toCanvas(int band, QPointF mm) const
{
    return bandRect(band).topLeft() + mm * pixelsPerMm();
}

// Height is both margins plus every caption strip and band body. Width is the sheet plus both
// margins. ceil keeps the last partial pixel.
QSize DesignerCanvas::sizeHint() const
{
    const ReportTemplate &t = m_doc->tpl();
    const double s = pixelsPerMm();
    double h = 2 * kMarginPx;
    for (const Band &b : t.bands)
        h += kHeaderPx + b.height * s;
    return QSize(int(std::ceil(t.page.sheetSize().width() * s)) + 2 * kMarginPx, int(std::ceil(h)));
}

// The hint is the minimum size, and the widget only grows past its current size, never shrinks
// below it, so space given to it by a layout or scroll area is kept.
void DesignerCanvas::updateSize()
{
    setMinimumSize(sizeHint());
    resize(sizeHint().expandedTo(size()));
}

// An empty rectangle when ref no longer resolves to an object.
QRectF DesignerCanvas::objectRect(ObjectRef ref) const
{
    const ReportObject *o = m_doc->object(ref);
    if (!o)
        return {};
    const double s = pixelsPerMm();
    return QRectF(toCanvas(ref.band, o->rect.topLeft()), o->rect.size() * s);
}

// Handles are numbered clockwise from the top-left corner: 0 top-left, 1 top middle, 2 top-right,
// 3 right middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle. The Resize drag
// depends on this numbering, and a line uses only 0 and 4, its two ends.
QList<QRectF> DesignerCanvas::handles(const QRectF &r) const
{
    const QPointF points[8] = {r.topLeft(), {r.center().x(), r.top()}, r.topRight(),
                               {r.right(), r.center().y()}, r.bottomRight(),
                               {r.center().x(), r.bottom()}, r.bottomLeft(),
                               {r.left(), r.center().y()}};
    QList<QRectF> list;
    for (const QPointF &p : points)
        list << QRectF(p - QPointF(kHandlePx / 2.0, kHandlePx / 2.0), QSizeF(kHandlePx, kHandlePx));
    return list;
}

// Fill comes first, then the kind's content, then the frame or a dotted design outline. Line and
// Rectangle return early, so they never get that last outline: a line is the diagonal of its rect,
// and an unframed rectangle is drawn dashed grey instead. The frame pen is at least 1 px wide.
void DesignerCanvas::paintObject(QPainter &p, const ReportObject &o, const QRectF &r) const
{
    const double s = pixelsPerMm();
    if (o.fill.isValid() && o.kind != ObjectKind::Line)
        p.fillRect(r, o.fill);
    const QPen framePen(o.frame.color, std::max(1.0, o.frame.width * s));
    switch (o.kind) {
    case ObjectKind::Line:
        p.setPen(framePen);
        p.drawLine(r.topLeft(), r.bottomRight());
        return;
    case ObjectKind::Rectangle:
        p.setPen(o.frame.visible ? framePen : QPen(Qt::lightGray, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    case ObjectKind::Text: {
        QFont f(o.font.family);
        // Points to pixels: pt × 25.4 / 72 gives mm, then × px per mm. Example: 10 pt = 3.53 mm, ≈
        // 13 px at 3.78 px/mm. The size is at least 1 px.
        f.setPixelSize(std::max(1, int(std::lround(o.font.pointSize * 25.4 / 72 * s))));
        f.setBold(o.font.bold);
        f.setItalic(o.font.italic);
        f.setUnderline(o.font.underline);
        p.setFont(f);
        p.setPen(o.textColor);
        int flags = int(o.alignment);
        if (o.wordWrap)
            flags |= Qt::TextWordWrap;
        // The clip is one pixel wider than the box, and save/restore removes it before the frame
        // is drawn. The text itself is inset half a millimetre on each side.
        p.save();
        p.setClipRect(r.adjusted(-1, -1, 1, 1));
        p.drawText(r.adjusted(0.5 * s, 0, -0.5 * s, 0), flags, o.text);
        p.restore();
        break;
    }
    case ObjectKind::RichText:
    case ObjectKind::Picture:
    case ObjectKind::Chart: {
        QImage picture;
        // An image is drawn only for a Picture with no column and with embedded bytes. Every other
        // case, including undecodable bytes, gets the placeholder.
        if (o.kind == ObjectKind::Picture && o.column.isEmpty() && !o.picture.isEmpty())
            picture.loadFromData(o.picture);
        if (!picture.isNull()) {
            // The image is scaled to fit the box with its aspect ratio kept, then centred in the
            // box.
            const QSizeF fitted = picture.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        } else {
            p.fillRect(r, o.kind == ObjectKind::RichText ? QColor(255, 255, 230) : QColor(235, 240, 250));
            p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
            if (o.kind == ObjectKind::Picture) {
                p.drawLine(r.topLeft(), r.bottomRight());
                p.drawLine(r.topRight(), r.bottomLeft());
            } else if (o.kind == ObjectKind::Chart) {
                p.setBrush(QColor(150, 170, 210));
                // Placeholder chart: four bars, each a ninth of the width, separated by bar-wide
                // gaps. (i*7)%4 gives 0, 3, 2, 1, so the heights are 0.3, 0.75, 0.6 and 0.45 of
                // the box.
                const double w = r.width() / 9;
                for (int i = 0; i < 4; ++i) {
                    const double h = r.height() * (0.3 + 0.15 * ((i * 7) % 4));
                    p.drawRect(QRectF(r.left() + w * (1 + 2 * i), r.bottom() - h, w, h));
                }
                p.setBrush(Qt::NoBrush);
            }
            QFont f = font();
            // The caption grows with zoom but is never smaller than 8 px.
            f.setPixelSize(std::max(8, int(3.2 * s)));
            p.setFont(f);
            p.setPen(Qt::darkGray);
            const QString what = objectKindName(o.kind) +
                                 (o.column.isEmpty() ? QString() : QStringLiteral(" [") + o.column + QLatin1Char(']'));
            p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, what);
        }
        break;
    }
    }
    p.setBrush(Qt::NoBrush);
    if (o.frame.visible) {
        p.setPen(framePen);
        p.drawRect(r);
    } else {
        // Frameless objects still show where they are while designing.
        p.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
        p.drawRect(r);
    }
}

// The sheet's height comes from sizeHint, so it covers every band and caption strip. Each band
// draws its strip (highlighted when current), its caption with its height in mm to one decimal,
// the grid, a dashed body outline, and then its objects in list order, so later objects cover
// earlier ones. The rubber band and the selection are drawn last, on top of all bands.
void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ReportTemplate &t = m_doc->tpl();
    const double s = pixelsPerMm();
    const QSize hint = sizeHint();
    const QRectF sheet(kMarginPx, kMarginPx, t.page.sheetSize().width() * s, hint.height() - 2 * kMarginPx);
    p.fillRect(sheet, Qt::white);
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF body = bandRect(b);
        const QRectF header(sheet.left(), body.top() - kHeaderPx, sheet.width(), kHeaderPx);
        const bool current = b == m_doc->currentBand();
        p.fillRect(header, current ? QColor(200, 215, 240) : QColor(225, 225, 225));
        p.setPen(Qt::black);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(header.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   bandKindName(t.bands.at(b).kind) +
                       QStringLiteral("  (%1 mm)").arg(t.bands.at(b).height, 0, 'f', 1));
        // The grid, only when it is coarse enough to see.
        const double step = m_doc->gridSize() * s;
        // The grid is skipped below 5 px spacing. Example: a 1 mm grid at zoom 1 is 3.78 px apart
        // and is hidden; at zoom 2 it shows.
        if (step >= 5) {
            p.setPen(QColor(205, 205, 205));
            for (double y = body.top(); y <= body.bottom(); y += step)
                for (double x = body.left(); x <= body.right(); x += step)
                    p.drawPoint(QPointF(x, y));
        }
        p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
        p.drawRect(body);
        const QList<ReportObject> &objects = t.bands.at(b).objects;
        for (int i = 0; i < objects.size(); ++i)
            paintObject(p, objects.at(i), objectRect({b, i}));
    }
    if (m_drag == Drag::Create && m_dragBand >= 0) {
        p.setPen(QPen(kSelection, 1, Qt::DashLine));
        // m_rubber is in band mm, so it is converted through the drag's band.
        p.drawRect(QRectF(toCanvas(m_dragBand, m_rubber.topLeft()), m_rubber.size() * s));
    }
    const QList<ObjectRef> &sel = m_doc->selection();
    for (int i = 0; i < sel.size(); ++i) {
        const QRectF r = objectRect(sel.at(i));
        p.setPen(QPen(kSelection, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // Only the first selected object gets handles, because hitHandle and the Resize drag act
        // only on it. A line shows just handles 0 and 4.
        if (i == 0) {
            const QList<QRectF> hs = handles(r);
            const bool line = m_doc->object(sel.at(i))->kind == ObjectKind::Line;
            for (int h = 0; h < hs.size(); ++h)
                if (!line || h == 0 || h == 4)
                    p.fillRect(hs.at(h), kSelection);
        }
    }
}

// A band claims every point from the top of its caption strip to the bottom of its body, so a hit
// in the strip has a negative mm y. Points in the outer margins, above the first strip or below
// the last body, give band -1. Only y is tested, so any x at those heights still hits the band.
DesignerCanvas::Hit DesignerCanvas::hitBand(QPointF pos) const
{
    const ReportTemplate &t = m_doc->tpl();
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF body = bandRect(b);
        if (pos.y() >= body.top() - kHeaderPx && pos.y() <= body.bottom())
            return {b, (pos - body.topLeft()) / pixelsPerMm()};
    }
    return {};
}

// The search runs backwards so the object painted last wins. The 3 px slack makes zero-height
// lines possible to pick.
ObjectRef DesignerCanvas::hitObject(QPointF pos) const
{
    const ReportTemplate &t = m_doc->tpl();
    // The last drawn lies on top.
    for (int b = int(t.bands.size()) - 1; b >= 0; --b)
        for (int i = int(t.bands.at(b).objects.size()) - 1; i >= 0; --i) {
            const QRectF r = objectRect({b, i}).adjusted(-3, -3, 3, 3);
            if (r.contains(pos))
                return {b, i};
        }
    return {};
}

// Handles are enlarged by 2 px for picking. A line's middle handles are ignored, matching what
// paintEvent draws. The result is -1 when nothing is selected.
int DesignerCanvas::hitHandle(QPointF pos) const
{
    if (m_doc->selection().isEmpty())
        return -1;
    const ObjectRef first = m_doc->selection().constFirst();
    const QList<QRectF> hs = handles(objectRect(first));
    const bool line = m_doc->object(first)->kind == ObjectKind::Line;
    for (int h = 0; h < hs.size(); ++h)
        if ((!line || h == 0 || h == 4) && hs.at(h).adjusted(-2, -2, 2, 2).contains(pos))
            return h;
    return -1;
}

// The first band whose body bottom is within kEdgePx of y, or -1.
int DesignerCanvas::hitBandEdge(QPointF pos) const
{
    for (int b = 0; b < m_doc->tpl().bands.size(); ++b)
        if (std::abs(pos.y() - bandRect(b).bottom()) <= kEdgePx)
            return b;
    return -1;
}

// Without a tool, the press is tested against the first selection's handles, then objects, then
// band edges, then empty space. Shift-click toggles an object in the selection and starts no drag.
// Clicking an object that is already selected keeps the whole selection, so the group moves
// together. A tool press stores m_startMm in band mm; the other drags store canvas mm at the end.
void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    const Hit hit = hitBand(pos);
    if (m_tool) {
        if (hit.band < 0)
            return;
        m_drag = Drag::Create;
        m_dragBand = hit.band;
        m_startMm = m_doc->snap(hit.mm);
        m_rubber = QRectF(m_startMm, QSizeF());
        return;
    }
    m_handle = hitHandle(pos);
    if (m_handle >= 0) {
        m_drag = Drag::Resize;
    } else if (const ObjectRef ref = hitObject(pos); ref.valid()) {
        QList<ObjectRef> sel = m_doc->selection();
        if (event->modifiers() & Qt::ShiftModifier) {
            if (sel.contains(ref))
                sel.removeAll(ref);
            else
                sel.append(ref);
            m_doc->select(sel);
            return;
        }
        if (!sel.contains(ref))
            m_doc->select({ref});
        m_drag = Drag::Move;
    } else if (const int edge = hitBandEdge(pos); edge >= 0) {
        m_drag = Drag::BandHeight;
        m_dragBand = edge;
        m_doc->select({});
        m_doc->setCurrentBand(edge);
    } else {
        m_doc->select({});
        if (hit.band >= 0)
            m_doc->setCurrentBand(hit.band);
        return;
    }
    m_startMm = pos / pixelsPerMm();
    // m_startRects follows selection order; Move and Resize pair it index by index with the
    // selection.
    m_startRects.clear();
    for (const ObjectRef &r : m_doc->selection())
        m_startRects << m_doc->object(r)->rect;
    // The snapshot taken here lets endGesture record all the live edits of this drag as one undo
    // step.
    m_doc->beginGesture();
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const double s = pixelsPerMm();
    switch (m_drag) {
    case Drag::None:
        // The cursor follows the same priority as a press: handle, then object, then band edge. An
        // object lying over an edge therefore suppresses the vertical-resize cursor.
        if (!m_tool)
            setCursor(hitHandle(pos) >= 0 ? Qt::SizeAllCursor
                      : hitBandEdge(pos) >= 0 && !hitObject(pos).valid() ? Qt::SizeVerCursor
                                                                          : Qt::ArrowCursor);
        return;
    case Drag::Create: {
        // normalized() lets the rubber band be dragged up or to the left of its start.
        const QPointF mm = m_doc->snap((pos - bandRect(m_dragBand).topLeft()) / s);
        m_rubber = QRectF(m_startMm, mm).normalized();
        update();
        return;
    }
    case Drag::Move: {
        // Snapping is applied to the first object's new top-left, and the same offset moves every
        // object, so the group keeps its layout. Example: grid 5 mm, first object at x 12, pointer
        // moved 4 mm: snap(16) = 15, so d = 3 for all objects. Each object is computed from its
        // start rect, so rounding does not build up.
        const QPointF delta = pos / s - m_startMm;
        const QPointF first = m_startRects.constFirst().topLeft();
        const QPointF d = m_doc->snap(first + delta) - first;
        const QList<ObjectRef> sel = m_doc->selection();
        for (int i = 0; i < sel.size(); ++i)
            m_doc->setRectLive(sel.at(i), m_startRects.at(i).translated(d));
        return;
    }
    case Drag::Resize: {
        const ObjectRef first = m_doc->selection().constFirst();
        const QPointF mm = m_doc->snap((pos - bandRect(first.band).topLeft()) / s);
        // Handles 0, 6 and 7 move the left edge; 2, 3 and 4 the right; 0, 1 and 2 the top; 4, 5
        // and 6 the bottom. setRectLive normalizes, so dragging past the opposite edge flips the
        // box. For a line, handles 0 and 4 move its two ends.
        QRectF r = m_startRects.constFirst();
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            r.setLeft(mm.x());
        if (m_handle >= 2 && m_handle <= 4)
            r.setRight(mm.x());
        if (m_handle <= 2)
            r.setTop(mm.y());
        if (m_handle >= 4 && m_handle <= 6)
            r.setBottom(mm.y());
        m_doc->setRectLive(first, r);
        return;
    }
    case Drag::BandHeight: {
        // The new height runs from the body's top to the pointer. setBandHeightLive keeps it tall
        // enough for the band's objects.
        const double mm = m_doc->snap((pos.y() - bandRect(m_dragBand).top()) / s);
        m_doc->setBandHeightLive(m_dragBand, mm);
        return;
    }
    }
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // m_drag is reset before anything else, so every early return still leaves no drag behind.
    const Drag drag = std::exchange(m_drag, Drag::None);
    if (drag == Drag::Create) {
        const ObjectKind kind = *m_tool;
        ReportObject o = newObject(kind, m_rubber.topLeft());
        // A click places the palette's size; a drag gives the size drawn.
        if (m_rubber.width() >= 1 && (m_rubber.height() >= 1 || kind == ObjectKind::Line))
            o.rect = kind == ObjectKind::Line && m_rubber.height() < 1
                         ? QRectF(m_rubber.topLeft(), QSizeF(m_rubber.width(), 0))
                         : m_rubber;
        m_doc->addObject(m_dragBand, o);
        // A tool places one object and is then cleared; toolFinished tells listeners that the tool
        // is gone.
        setTool(std::nullopt);
        emit toolFinished();
        update();
        return;
    }
    if (drag == Drag::Move && m_doc->selection().size() == 1) {
        // Dropped over another band: the object moves into it.
        const Hit hit = hitBand(event->position());
        const ObjectRef ref = m_doc->selection().constFirst();
        if (hit.band >= 0 && hit.band != ref.band) {
            // grab is the press point's offset from the object's top-left, both in canvas mm.
            // Subtracting it keeps the object under the pointer in the same spot in its new band.
            // moveToBand runs while the gesture is still open, so the drag and the band change
            // become one undo step.
            const QPointF grab = m_startMm - (bandRect(ref.band).topLeft() / pixelsPerMm() +
                                              m_startRects.constFirst().topLeft());
            m_doc->moveToBand(ref, hit.band, hit.mm - grab);
        }
    }
    // Move, Resize and BandHeight close the gesture their press opened. Create opened none and
    // returned above.
    if (drag != Drag::None)
        m_doc->endGesture();
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The press that came before this double click has normally selected the object already.
    if (hitObject(event->position()).valid())
        emit editRequested();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    // Arrows move by one grid step; with Ctrl by a tenth of a millimetre, off the grid.
    const bool fine = event->modifiers() & Qt::ControlModifier;
    const double step = fine ? 0.1 : m_doc->gridSize();
    QPointF d;
    switch (event->key()) {
    case Qt::Key_Left: d = {-step, 0}; break;
    case Qt::Key_Right: d = {step, 0}; break;
    case Qt::Key_Up: d = {0, -step}; break;
    case Qt::Key_Down: d = {0, step}; break;
    case Qt::Key_Delete: m_doc->deleteSelection(); return;
    case Qt::Key_Escape:
        setTool(std::nullopt);
        emit toolFinished();
        return;
    default: QWidget::keyPressEvent(event); return;
    }
    const bool snap = m_doc->snapToGrid();
    m_doc->setSnapToGrid(snap && !fine);
    m_doc->moveSelection(d);
    m_doc->setSnapToGrid(snap);
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the designer's field payload is accepted, and dragMoveEvent further limits drops to
    // points over a band.
    if (event->mimeData()->hasFormat(QLatin1String(designerFieldMime())))
        event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (hitBand(event->position()).band >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent *event)
{
    const Hit hit = hitBand(event->position());
    // The payload is "<kind>\n<column>". Anything that does not split into exactly two parts is
    // ignored, and so is a drop outside every band.
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(QLatin1String(designerFieldMime()))).split(u'\n');
    if (hit.band < 0 || parts.size() != 2)
        return;
    const int kind = parts.at(0).toInt();
    // Picture fields become Picture objects, Memo fields become RichText, and every other kind
    // number becomes Text. The object is placed at the snapped drop point.
    const ObjectKind objectKind = kind == DesignerField::Picture ? ObjectKind::Picture
                                  : kind == DesignerField::Memo  ? ObjectKind::RichText
                                                                 : ObjectKind::Text;
    m_doc->addObject(hit.band, newObject(objectKind, m_doc->snap(hit.mm), parts.at(1)));
    event->acceptProposedAction();
}

} // namespace report
