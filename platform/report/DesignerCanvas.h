#pragma once

#include "platform/report/DesignerDocument.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace report {

// A field of the data source that the designer offers for dragging onto the page.
struct DesignerField
{
    enum Kind { Text, Memo, Picture };
    QString name;
    QString description;
    Kind kind = Text;
};

// The MIME type a field carries from the field list to the page: "<kind>\n<column>".
inline const char *designerFieldMime() { return "application/x-report-field"; }

// The page being designed: the bands one under the other with their captions, the objects as
// they will print, the grid, and the selection with its handles. Objects are placed, moved and
// resized with the mouse (snapped to the document's grid), and with the arrow keys.
class DesignerCanvas final : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerCanvas(DesignerDocument *doc, QWidget *parent = nullptr);

    // Pixels per millimetre at zoom 1 follow the screen's resolution.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The tool for the next press: an object kind to draw, or none to select and move.
    void setTool(std::optional<ObjectKind> kind);
    std::optional<ObjectKind> tool() const { return m_tool; }

    // Geometry shared with tests: a band's body on the canvas, and a point of a band in pixels.
    QRectF bandRect(int band) const;
    QPointF toCanvas(int band, QPointF mm) const;
    double pixelsPerMm() const;

    QSize sizeHint() const override;

    // A new object of the kind as the palette makes it, its top-left corner at pos.
    static ReportObject newObject(ObjectKind kind, QPointF pos, const QString &column = {});

signals:
    void toolFinished();
    void editRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Drag { None, Create, Move, Resize, BandHeight };
    struct Hit
    {
        int band = -1;
        QPointF mm; // in the band
    };
    Hit hitBand(QPointF pos) const;
    ObjectRef hitObject(QPointF pos) const;
    int hitHandle(QPointF pos) const; // of the first selected object, or -1
    int hitBandEdge(QPointF pos) const;
    QRectF objectRect(ObjectRef ref) const;
    QList<QRectF> handles(const QRectF &r) const;
    void paintObject(QPainter &p, const ReportObject &o, const QRectF &r) const;
    void updateSize();

    DesignerDocument *m_doc;
    double m_zoom = 1;
    std::optional<ObjectKind> m_tool;
    Drag m_drag = Drag::None;
    int m_dragBand = -1;
    int m_handle = -1;
    QPointF m_startMm;
    QList<QRectF> m_startRects;
    QRectF m_rubber; // the object being drawn, in band mm
};

} // namespace report
