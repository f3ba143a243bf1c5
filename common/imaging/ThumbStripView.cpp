/*
 * Provides what the thumbnail strips share. The constructor sets up a vertically scrolling list
 * and the context menu popmImgProc. addMenuAction fills that menu and makes each entry's shortcut
 * work while the strip has the focus. The mouse handlers send presses to the model's own
 * selection, not to the view's. The hover-preview and newest-first entries are stored through the
 * subclass's readSetting and writeSetting.
 */
#include "common/imaging/ThumbStripView.h"

#include "common/imaging/ThumbStripModel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

const QString KeyShowPreview = QStringLiteral("鼠标移过时预览图片");
const QString DescShowPreview = QStringLiteral("鼠标移过时是否预览图片（0-不预览；1-预览）");
const QString KeyNewestFirst = QStringLiteral("最近采集的图片显示在前面");
const QString DescNewestFirst =
    QStringLiteral("最近采集的图片显示在前面（取值：0-显示在前；1=显示在后）");

} // namespace

ThumbStripView::ThumbStripView(QWidget *parent) : ThumbListView(parent)
{
    setObjectName(QStringLiteral("imgEMV1"));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The menu belongs to the view and is empty here. addMenuAction fills it, and contextMenuEvent
    // shows it.
    popmImgProc = new QMenu(this);
    popmImgProc->setObjectName(QStringLiteral("popmImgProc"));
}

QAction *ThumbStripView::addMenuAction(const char *name, const QString &text,
                                       const QKeySequence &key, bool checkable)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setCheckable(checkable);
    popmImgProc->addAction(action);
    addAction(action); // the shortcuts work while the strip has the focus
    return action;
}

QStringList ThumbStripView::selectedFilesInOrder() const
{
    QStringList files;
    for (int row : m_model->selectedRowsInOrder())
        files << m_model->filePath(row);
    return files;
}

void ThumbStripView::readOrderSettings()
{
    // Any stored value other than "0" leaves the hover preview on.
    mtShowPreView->setChecked(readSetting(KeyShowPreview) != QLatin1String("0"));
    FNewestImageFirst = readSetting(KeyNewestFirst);
    // The mapping is the reverse of the preview entry: a stored "0" checks the entry.
    // mtInsertImgFirstClick writes it back the same way, so FNewestImageFirst and the check mark
    // stay in step.
    mtInsertImgFirst->setChecked(FNewestImageFirst == QLatin1String("0"));
}

void ThumbStripView::mtSelALLClick()
{
    m_model->selectAll();
}

void ThumbStripView::U1Click()
{
    m_model->deselectAll();
}

void ThumbStripView::mtShowPreViewClick()
{
    writeSetting(KeyShowPreview,
                 mtShowPreView->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                 DescShowPreview);
}

void ThumbStripView::mtInsertImgFirstClick()
{
    FNewestImageFirst = mtInsertImgFirst->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    writeSetting(KeyNewestFirst, FNewestImageFirst, DescNewestFirst);
}

void ThumbStripView::mousePressEvent(QMouseEvent *event)
{
    // The strip keeps its own selection; the view's selection, dragging and rubber band are off.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        // A press off the thumbnails gives an invalid index, so row is -1.
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0) {
            m_model->click(row, event->modifiers());
            thumbnailPressed(row);
        }
        // This is recorded even when row is -1. A double click therefore counts as the second half
        // of a click only when its press landed on that same thumbnail.
        m_lastPressRow = row;
    }
    // The base handler is never called, so the list view's own selection, dragging and rubber band
    // never start.
    event->accept();
}

void ThumbStripView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ThumbStripView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A double click is one gesture: it leaves the selection as one click makes it. When its
    // second press has already toggled the thumbnail back, toggle it again; when no press came
    // before it, it is the click.
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        m_model->click(row, row == m_lastPressRow ? Qt::NoModifier : event->modifiers());
    // The press is cleared so that a later double click is not paired with it.
    m_lastPressRow = -1;
    // The image-processing entry fires only when the gesture leaves exactly one thumbnail selected
    // and the entry is enabled.
    if (m_model->selectedCount() == 1 && mtImgProc->isEnabled())
        mtImgProc->trigger();
}

void ThumbStripView::contextMenuEvent(QContextMenuEvent *event)
{
    popmImgProc->exec(event->globalPos());
}
