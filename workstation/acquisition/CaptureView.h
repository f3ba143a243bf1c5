#pragma once

#include "platform/imaging/PixelOps.h"
#include "platform/video/VideoWidget.h"

// The capture view: the live picture with the operator's partial-capture selection drawn over it.
// With a tool set, dragging selects a rectangle or an ellipse; for a polygon each click adds a
// corner and a double click closes it. The selection is kept in picture pixels.
class CaptureView final : public video::VideoWidget
{
    Q_OBJECT
public:
    explicit CaptureView(QWidget *parent = nullptr);

    // The selection the mouse makes; None: the mouse selects nothing.
    imaging::Shape::Kind tool() const { return m_tool; }
    void setTool(imaging::Shape::Kind tool);

    imaging::Shape selection() const { return m_selection; }
    // Set from code: no selectionChanged().
    void setSelection(const imaging::Shape &shape);
    void clearSelection();

signals:
    // The operator finished a new selection.
    void selectionChanged();
    // A double click that did not close a polygon.
    void doubleClicked();
    void escapePressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPoint toWidget(const QPoint &picturePoint) const;

    imaging::Shape::Kind m_tool = imaging::Shape::None;
    imaging::Shape m_selection;
    bool m_dragging = false;
    QPoint m_anchor;
    QPolygon m_corners; // a polygon being drawn
};
