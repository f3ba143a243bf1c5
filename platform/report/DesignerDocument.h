#pragma once

#include "platform/report/ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace report {

// One object of the template being designed: its band and its place in the band's list.
struct ObjectRef
{
    int band = -1;
    int index = -1;
    bool valid() const { return band >= 0 && index >= 0; }
    bool operator==(const ObjectRef &) const = default;
};

enum class Alignment {
    Left, Right, Top, Bottom, // to the first selected object's edge
    HCenter, VCenter,         // to the first selected object's centre line
    CenterInBand,             // each object centred across its band's width
    SameWidth, SameHeight,    // the first selected object's size
};

// The template a designer edits, with its selection, grid and undo history. Every change goes
// through here, so the window is only a view of it and a test can drive it directly. All
// lengths are millimetres in band coordinates.
class DesignerDocument final : public QObject
{
    Q_OBJECT
public:
    explicit DesignerDocument(QObject *parent = nullptr);

    const ReportTemplate &tpl() const { return m_tpl; }
    // Starts over with this template: no selection, no history, not modified.
    void reset(const ReportTemplate &tpl, const QString &path = {});
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    // Grid snapping: positions and sizes a mouse gesture gives are rounded to the grid.
    double gridSize() const { return m_grid; }
    void setGridSize(double mm) { m_grid = qBound(0.5, mm, 50.0); }
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double snap(double mm) const;
    QPointF snap(QPointF p) const { return {snap(p.x()), snap(p.y())}; }

    const QList<ObjectRef> &selection() const { return m_selection; }
    void select(const QList<ObjectRef> &refs);
    // The band chosen for band-level commands (its height, removing it); follows the selection.
    int currentBand() const { return m_currentBand; }
    void setCurrentBand(int band);
    const ReportObject *object(ObjectRef ref) const;

    // Edits, each one step of the undo history.
    ObjectRef addObject(int band, const ReportObject &object);
    // Edits with the same non-empty mergeKey in a row (the keystrokes of one text) make one
    // undo step.
    void replaceObject(ObjectRef ref, const ReportObject &object, const QString &mergeKey = {});
    void setRect(ObjectRef ref, const QRectF &rect);
    // Moves the selection by delta; with snapping, the first selected object lands on the grid
    // and the others keep their distance to it.
    void moveSelection(QPointF delta);
    void alignSelection(Alignment how);
    void deleteSelection();
    int addBand(BandKind kind, double height);
    void removeBand(int band);
    void setBandHeight(int band, double height);
    void setPage(const PageSetup &page);
    // Moves an object into another band, its top-left corner at pos there.
    ObjectRef moveToBand(ObjectRef ref, int band, QPointF pos);

    // A mouse gesture (drag, resize) changes the template many times and is one undo step: the
    // state before it is kept at begin and stored at end when anything changed.
    void beginGesture();
    void endGesture();
    // Changes made during a gesture, without an undo step of their own.
    void setRectLive(ObjectRef ref, const QRectF &rect);
    void setBandHeightLive(int band, double height);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

    // A name not yet used in the template, e.g. "Memo3".
    QString uniqueName(const QString &stem) const;
    // The band's designed height, or the height its objects need when that is more.
    double minBandHeight(int band) const;

signals:
    void changed();
    void selectionChanged();

private:
    struct State
    {
        ReportTemplate tpl;
        QList<ObjectRef> selection;
    };
    void record();
    void finish();
    void clampSelection();
    static QRectF normalized(const QRectF &rect, ObjectKind kind);

    ReportTemplate m_tpl;
    QString m_path;
    bool m_modified = false;
    double m_grid = 2.5;
    bool m_snap = true;
    QList<ObjectRef> m_selection;
    int m_currentBand = -1;
    QList<State> m_undo, m_redo;
    std::optional<State> m_gesture;
    QString m_mergeKey;
};

// The names of the band kinds as the designer shows them.
QString bandKindName(BandKind kind);
QString objectKindName(ObjectKind kind);

} // namespace report
