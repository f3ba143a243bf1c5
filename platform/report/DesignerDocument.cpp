/*
 * Holds the report template being designed, with its selection, current band and undo and redo
 * stacks, and makes each edit by recording, changing and then finishing. record pushes a snapshot
 * of the template and selection, drops the oldest past kMaxUndo and clears redo; finish sets
 * modified and emits changed. While a gesture is open, record does nothing, and endGesture stores
 * the gesture's starting snapshot once, provided the template changed. The Live setters change
 * without recording, for use inside gestures; their plain forms record first. Object rectangles
 * pass through normalized, which enforces a minimum size and keeps boxes from starting left of or
 * above their band.
 */
#include "platform/report/DesignerDocument.h"

#include <cmath>

namespace report {

namespace {

// Undo history depth; past this the oldest snapshot is dropped.
constexpr int kMaxUndo = 200;
constexpr double kMinSize = 1; // mm; a smaller box cannot be picked with the mouse

} // namespace

QString bandKindName(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle: return QStringLiteral("报表标题");
    case BandKind::PageHeader: return QStringLiteral("页眉");
    case BandKind::MasterData: return QStringLiteral("主数据");
    case BandKind::PageFooter: return QStringLiteral("页脚");
    case BandKind::Summary: return QStringLiteral("报表尾");
    }
    return {};
}

QString objectKindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return QStringLiteral("文本");
    case ObjectKind::RichText: return QStringLiteral("富文本");
    case ObjectKind::Picture: return QStringLiteral("图片");
    case ObjectKind::Line: return QStringLiteral("线条");
    case ObjectKind::Rectangle: return QStringLiteral("矩形");
    case ObjectKind::Chart: return QStringLiteral("图表");
    }
    return {};
}

DesignerDocument::DesignerDocument(QObject *parent) : QObject(parent) {}

// Replaces the whole document and forgets all history and any open gesture. The current band
// becomes 0, or -1 with no bands. Both signals are emitted because everything may differ.
void DesignerDocument::reset(const ReportTemplate &tpl, const QString &path)
{
    m_tpl = tpl;
    m_path = path;
    m_modified = false;
    m_selection.clear();
    m_currentBand = m_tpl.bands.isEmpty() ? -1 : 0;
    m_undo.clear();
    m_redo.clear();
    m_gesture.reset();
    m_mergeKey.clear();
    emit changed();
    emit selectionChanged();
}

// Emits only on an actual change.
void DesignerDocument::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit changed();
}

// Rounds to the nearest grid multiple. Example with a 2.5 mm grid: 6.4 / 2.5 = 2.56, which rounds
// to 3, giving 7.5.
double DesignerDocument::snap(double mm) const
{
    return m_snap ? std::round(mm / m_grid) * m_grid : mm;
}

// References that no longer resolve, and duplicates, are dropped while the order is kept. The
// first entry matters, because handles, moves and alignment all follow it. The current band
// follows that first object. Nothing is emitted if the cleaned list equals the current selection.
void DesignerDocument::select(const QList<ObjectRef> &refs)
{
    QList<ObjectRef> valid;
    for (const ObjectRef &r : refs)
        if (object(r) && !valid.contains(r))
            valid << r;
    if (valid == m_selection)
        return;
    m_selection = valid;
    if (!m_selection.isEmpty())
        m_currentBand = m_selection.constFirst().band;
    emit selectionChanged();
}

// -1 means no current band. Out-of-range values and the current value are ignored.
void DesignerDocument::setCurrentBand(int band)
{
    if (band < -1 || band >= m_tpl.bands.size() || band == m_currentBand)
        return;
    m_currentBand = band;
    emit selectionChanged();
}

// Null when either the band or the index is out of range.
const ReportObject *DesignerDocument::object(ObjectRef ref) const
{
    if (ref.band < 0 || ref.band >= m_tpl.bands.size())
        return nullptr;
    const Band &b = m_tpl.bands.at(ref.band);
    return ref.index >= 0 && ref.index < b.objects.size() ? &b.objects.at(ref.index) : nullptr;
}

void DesignerDocument::record()
{
    // Any recorded edit ends replaceObject's merging, so a later call with the same key still
    // starts a new undo step.
    m_mergeKey.clear();
    if (m_gesture)
        return; // the gesture stores its starting state once, at its end
    m_undo.append({m_tpl, m_selection});
    if (m_undo.size() > kMaxUndo)
        m_undo.removeFirst();
    m_redo.clear();
}

// Emits only changed. Callers that alter the selection emit selectionChanged themselves.
void DesignerDocument::finish()
{
    m_modified = true;
    emit changed();
}

// Non-line boxes get at least kMinSize on each side. A box reaching past the left or top edge is
// moved back to 0, not cut. Example: x = -3, width 10 becomes x = 0, width 10.
QRectF DesignerDocument::normalized(const QRectF &rect, ObjectKind kind)
{
    // A line runs from its top-left to its bottom-right corner: a horizontal or vertical line
    // has no height or width, and is kept so.
    QRectF r = rect.normalized();
    if (kind != ObjectKind::Line) {
        r.setWidth(std::max(r.width(), kMinSize));
        r.setHeight(std::max(r.height(), kMinSize));
    }
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.top() < 0)
        r.moveTop(0);
    return r;
}

// An unnamed object gets the first free numbered name for its stem. The band grows if the object
// reaches below it. The new object becomes the only selection. An invalid band returns an empty
// ref.
ObjectRef DesignerDocument::addObject(int band, const ReportObject &object)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return {};
    record();
    ReportObject o = object;
    o.rect = normalized(o.rect, o.kind);
    if (o.name.isEmpty())
        o.name = uniqueName(o.kind == ObjectKind::Picture ? QStringLiteral("Picture")
                            : o.kind == ObjectKind::Line ? QStringLiteral("Line")
                            : o.kind == ObjectKind::Chart ? QStringLiteral("Chart")
                                                          : QStringLiteral("Memo"));
    Band &b = m_tpl.bands[band];
    b.objects.append(o);
    const ObjectRef ref{band, int(b.objects.size()) - 1};
    b.height = std::max(b.height, minBandHeight(band));
    m_selection = {ref};
    m_currentBand = band;
    finish();
    emit selectionChanged();
    return ref;
}

void DesignerDocument::replaceObject(ObjectRef ref, const ReportObject &object, const QString &mergeKey)
{
    const ReportObject *current = this->object(ref);
    if (!current || *current == object)
        return;
    // Repeated calls with the same non-empty key, and no other recorded edit in between, share the
    // first call's snapshot, so a stream of edits to one property undoes as one step.
    if (mergeKey.isEmpty() || mergeKey != m_mergeKey || m_undo.isEmpty())
        record();
    m_mergeKey = mergeKey;
    ReportObject o = object;
    o.rect = normalized(o.rect, o.kind);
    m_tpl.bands[ref.band].objects[ref.index] = o;
    finish();
}

// The comparison uses the normalized rect, so a change that normalizing removes adds no undo step.
void DesignerDocument::setRect(ObjectRef ref, const QRectF &rect)
{
    const ReportObject *o = object(ref);
    if (!o || o->rect == normalized(rect, o->kind))
        return;
    record();
    setRectLive(ref, rect);
}

// Used inside gestures: it only normalizes and stores the rect, without recording.
void DesignerDocument::setRectLive(ObjectRef ref, const QRectF &rect)
{
    const ReportObject *o = object(ref);
    if (!o)
        return;
    const QRectF r = normalized(rect, o->kind);
    if (o->rect == r)
        return;
    m_tpl.bands[ref.band].objects[ref.index].rect = r;
    finish();
}

// The first object's target is snapped and the same offset moves the whole selection. The offset
// is then limited so no object's left or top goes below 0. Example: objects at x 2 and x 8 moved
// by -5 gives d.x = -2, leaving them at 0 and 6. Using the min of both edges covers rects of
// either orientation.
void DesignerDocument::moveSelection(QPointF delta)
{
    if (m_selection.isEmpty())
        return;
    const QPointF first = object(m_selection.constFirst())->rect.topLeft();
    const QPointF target = snap(first + delta);
    QPointF d = target - first;
    // Nothing leaves its band to the left or the top.
    for (const ObjectRef &r : std::as_const(m_selection)) {
        const QRectF rect = object(r)->rect;
        d.setX(std::max(d.x(), -std::min(rect.left(), rect.right())));
        d.setY(std::max(d.y(), -std::min(rect.top(), rect.bottom())));
    }
    if (d.isNull())
        return;
    record();
    for (const ObjectRef &r : std::as_const(m_selection))
        m_tpl.bands[r.band].objects[r.index].rect.translate(d);
    finish();
}

void DesignerDocument::alignSelection(Alignment how)
{
    // Alignment is relative to the first selected object, so it needs at least two objects;
    // CenterInBand works on one. CenterInBand centres horizontally within the page's content
    // width.
    if (m_selection.isEmpty() || (m_selection.size() < 2 && how != Alignment::CenterInBand))
        return;
    const QRectF ref = object(m_selection.constFirst())->rect;
    const double bodyWidth = m_tpl.page.contentRect().width();
    // The edit is made on a copy, so an alignment that changes nothing adds no undo step.
    ReportTemplate next = m_tpl;
    for (int i = 0; i < m_selection.size(); ++i) {
        const ObjectRef r = m_selection.at(i);
        QRectF &rect = next.bands[r.band].objects[r.index].rect;
        switch (how) {
        case Alignment::Left: rect.moveLeft(ref.left()); break;
        case Alignment::Right: rect.moveRight(ref.right()); break;
        case Alignment::Top: rect.moveTop(ref.top()); break;
        case Alignment::Bottom: rect.moveBottom(ref.bottom()); break;
        case Alignment::HCenter: rect.moveCenter({ref.center().x(), rect.center().y()}); break;
        case Alignment::VCenter: rect.moveCenter({rect.center().x(), ref.center().y()}); break;
        case Alignment::CenterInBand: rect.moveLeft(std::max(0.0, (bodyWidth - rect.width()) / 2)); break;
        case Alignment::SameWidth: rect.setWidth(ref.width()); break;
        case Alignment::SameHeight: rect.setHeight(ref.height()); break;
        }
        if (rect.left() < 0)
            rect.moveLeft(0);
        if (rect.top() < 0)
            rect.moveTop(0);
    }
    if (next == m_tpl)
        return;
    record();
    m_tpl = next;
    finish();
}

void DesignerDocument::deleteSelection()
{
    if (m_selection.isEmpty())
        return;
    record();
    QList<ObjectRef> refs = m_selection;
    // From the back, so the indexes still to remove stay valid.
    std::sort(refs.begin(), refs.end(), [](ObjectRef a, ObjectRef b) {
        return a.band != b.band ? a.band > b.band : a.index > b.index;
    });
    for (const ObjectRef &r : refs)
        m_tpl.bands[r.band].objects.removeAt(r.index);
    m_selection.clear();
    finish();
    emit selectionChanged();
}

// The new band goes after every band whose kind is not later in the enum, so it follows any
// existing bands of the same kind. Selected references at or after that position move down one
// band index. The height is at least kMinSize.
int DesignerDocument::addBand(BandKind kind, double height)
{
    record();
    // Bands are kept in the order they print, so the designer shows them that way.
    int at = 0;
    while (at < m_tpl.bands.size() && int(m_tpl.bands.at(at).kind) <= int(kind))
        ++at;
    Band band;
    band.kind = kind;
    band.height = std::max(height, kMinSize);
    m_tpl.bands.insert(at, band);
    for (ObjectRef &r : m_selection)
        if (r.band >= at)
            ++r.band;
    m_currentBand = at;
    finish();
    emit selectionChanged();
    return at;
}

void DesignerDocument::removeBand(int band)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    // The whole selection is cleared, not just the removed band's objects. The current band keeps
    // its index, or becomes the last band or -1.
    record();
    m_tpl.bands.removeAt(band);
    m_selection.clear();
    m_currentBand = m_tpl.bands.isEmpty() ? -1 : std::min(band, int(m_tpl.bands.size()) - 1);
    finish();
    emit selectionChanged();
}

// The lowest point of any object in the band; 0 for an empty band. Taking both top and bottom
// covers rects with either edge lower.
double DesignerDocument::minBandHeight(int band) const
{
    double h = 0;
    for (const ReportObject &o : m_tpl.bands.at(band).objects)
        h = std::max({h, o.rect.top(), o.rect.bottom()});
    return h;
}

void DesignerDocument::setBandHeight(int band, double height)
{
    // A request equal to the stored height records nothing. A different one that is then raised to
    // minBandHeight may still change nothing while having recorded a step.
    if (band < 0 || band >= m_tpl.bands.size() || m_tpl.bands.at(band).height == height)
        return;
    record();
    setBandHeightLive(band, height);
}

void DesignerDocument::setBandHeightLive(int band, double height)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    // A band never cuts its objects off.
    const double h = std::max({height, minBandHeight(band), kMinSize});
    if (m_tpl.bands.at(band).height == h)
        return;
    m_tpl.bands[band].height = h;
    finish();
}

void DesignerDocument::setPage(const PageSetup &page)
{
    if (m_tpl.page == page)
        return;
    record();
    m_tpl.page = page;
    finish();
}

// The object is snapped, normalized, removed from its band and appended to the target band, so it
// gets the last index there. In the same band it simply moves to the end. Refs to later objects in
// the source band shift down by one; the moved object becomes the only selection. Invalid input
// returns ref unchanged.
ObjectRef DesignerDocument::moveToBand(ObjectRef ref, int band, QPointF pos)
{
    const ReportObject *o = object(ref);
    if (!o || band < 0 || band >= m_tpl.bands.size())
        return ref;
    record();
    ReportObject moved = *o;
    moved.rect.moveTopLeft(snap(pos));
    moved.rect = normalized(moved.rect, moved.kind);
    m_tpl.bands[ref.band].objects.removeAt(ref.index);
    m_tpl.bands[band].objects.append(moved);
    const ObjectRef now{band, int(m_tpl.bands.at(band).objects.size()) - 1};
    m_tpl.bands[band].height = std::max(m_tpl.bands.at(band).height, minBandHeight(band));
    m_selection = {now};
    m_currentBand = band;
    finish();
    emit selectionChanged();
    return now;
}

void DesignerDocument::beginGesture()
{
    // A second call before endGesture replaces the snapshot, so the earlier start is lost.
    m_gesture = State{m_tpl, m_selection};
}

void DesignerDocument::endGesture()
{
    if (!m_gesture)
        return;
    State before = *m_gesture;
    m_gesture.reset();
    // Only a template change is recorded; a gesture that only changed the selection leaves no undo
    // step. modified was already set by the live edits' finish calls.
    if (before.tpl == m_tpl)
        return;
    m_undo.append(before);
    if (m_undo.size() > kMaxUndo)
        m_undo.removeFirst();
    m_redo.clear();
    emit changed();
}

// Drops selected references that the restored template no longer has, and pulls the current band
// back into range.
void DesignerDocument::clampSelection()
{
    QList<ObjectRef> valid;
    for (const ObjectRef &r : std::as_const(m_selection))
        if (object(r))
            valid << r;
    m_selection = valid;
    if (m_currentBand >= m_tpl.bands.size())
        m_currentBand = int(m_tpl.bands.size()) - 1;
}

void DesignerDocument::undo()
{
    if (m_undo.isEmpty())
        return;
    m_mergeKey.clear();
    // The current state goes onto redo before the last undo snapshot is restored; redo below does
    // the mirror image.
    m_redo.append({m_tpl, m_selection});
    const State s = m_undo.takeLast();
    m_tpl = s.tpl;
    m_selection = s.selection;
    clampSelection();
    finish();
    emit selectionChanged();
}

void DesignerDocument::redo()
{
    if (m_redo.isEmpty())
        return;
    m_mergeKey.clear();
    m_undo.append({m_tpl, m_selection});
    const State s = m_redo.takeLast();
    m_tpl = s.tpl;
    m_selection = s.selection;
    clampSelection();
    finish();
    emit selectionChanged();
}

// Tries stem1, stem2, … and returns the first name findObject does not know, e.g. "Picture3" when
// Picture1 and Picture2 exist.
QString DesignerDocument::uniqueName(const QString &stem) const
{
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!m_tpl.findObject(name))
            return name;
    }
}

} // namespace report
