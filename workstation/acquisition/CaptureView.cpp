/*
 * The live picture comes from the base video widget, and this class only draws the operator's
 * selection over it and builds that selection from mouse events. Mouse positions go into picture
 * pixels through the base class's toPicture, and painting brings them back with toWidget. A
 * polygon collects corners in m_corners until a double click with at least three corners turns
 * them into m_selection. selectionChanged fires only for a selection the operator finished;
 * setSelection and setTool drop any polygon in progress without it.
 */
#include "workstation/acquisition/CaptureView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CaptureView::CaptureView(QWidget *parent) : video::VideoWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void CaptureView::setTool(imaging::Shape::Kind tool)
{
    m_tool = tool;
    m_dragging = false;
    m_corners.clear();
}

void CaptureView::setSelection(const imaging::Shape &shape)
{
    m_selection = shape;
    m_corners.clear();
    update();
}

void CaptureView::clearSelection()
{
    setSelection({});
}

// Scales by the ratio of the picture rectangle to the frame, through qint64 so large coordinates
// cannot overflow. For a 1280-wide frame shown 640 wide at x 10, picture x 640 maps to 10 +
// 640*640/1280 = 330. With no frame or an empty rectangle the point is returned unchanged.
QPoint CaptureView::toWidget(const QPoint &p) const
{
    const QRect r = pictureRect();
    const QImage f = frame();
    if (r.isEmpty() || f.isNull())
        return p;
    return {r.x() + int(qint64(p.x()) * r.width() / f.width()), r.y() + int(qint64(p.y()) * r.height() / f.height())};
}

void CaptureView::paintEvent(QPaintEvent *event)
{
    video::VideoWidget::paintEvent(event);
    // Nothing selected and no polygon in progress: only the base class's picture is painted.
    if (m_selection.isNull() && m_corners.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::yellow, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A polygon being drawn takes precedence and is shown open, so the earlier selection is not
    // drawn over it.
    if (!m_corners.isEmpty()) {
        QPolygon w;
        for (const QPoint &c : m_corners)
            w << toWidget(c);
        p.drawPolyline(w);
        return;
    }
    // The far corner is moved one pixel out so that the scaled rectangle covers the last selected
    // pixel, not stops at its left and top edge. The rectangle pulls it back by one for the pen.
    const QRect r(toWidget(m_selection.rect.topLeft()), toWidget(m_selection.rect.bottomRight() + QPoint(1, 1)));
    switch (m_selection.kind) {
    case imaging::Shape::Rectangle: p.drawRect(r.adjusted(0, 0, -1, -1)); break;
    case imaging::Shape::Ellipse: p.drawEllipse(r); break;
    case imaging::Shape::Polygon: {
        QPolygon w;
        for (const QPoint &c : m_selection.polygon)
            w << toWidget(c);
        p.drawPolygon(w);
        break;
    }
    case imaging::Shape::None: break;
    }
}

void CaptureView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, no tool, or no picture yet: the event goes to the base class unchanged.
    if (event->button() != Qt::LeftButton || m_tool == imaging::Shape::None || frame().isNull()) {
        video::VideoWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = toPicture(event->position().toPoint());
    if (m_tool == imaging::Shape::Polygon) {
        // The first corner of a new polygon drops the previous selection.
        if (m_corners.isEmpty())
            m_selection = {};
        m_corners << at;
    } else {
        // The selection stays empty until the mouse moves, so a press alone shows nothing.
        m_dragging = true;
        m_anchor = at;
        m_selection = {};
    }
    update();
}

void CaptureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Normalised, so a drag up or to the left still gives a positive width and height.
    const QRect r = QRect(m_anchor, toPicture(event->position().toPoint())).normalized();
    m_selection = m_tool == imaging::Shape::Ellipse ? imaging::Shape::ellipse(r) : imaging::Shape::rectangle(r);
    update();
}

void CaptureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // The release point becomes the drag's last corner before the size is checked.
    mouseMoveEvent(event);
    // A click without a drag removes the selection.
    if (m_selection.rect.width() < 2 || m_selection.rect.height() < 2) {
        m_selection = {};
        update();
        return;
    }
    emit selectionChanged();
}

void CaptureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // With fewer than three corners the double click is swallowed and the corners stay, so drawing
    // goes on.
    if (m_tool == imaging::Shape::Polygon && !m_corners.isEmpty()) {
        // The double click's first press added its corner already.
        if (m_corners.size() >= 3) {
            m_selection = imaging::Shape::polygonShape(m_corners);
            m_corners.clear();
            update();
            emit selectionChanged();
        }
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void CaptureView::keyPressEvent(QKeyEvent *event)
{
    // Escape is given to the window and not to the base class.
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        return;
    }
    video::VideoWidget::keyPressEvent(event);
}
