/*
 * Implements the viewer's read-only thumbnail strip on ThumbStripView. A delegate lays out and
 * paints each cell, and ListCdFiles reads a folder once and splits the files by extension.
 * ViewerStrip sets up a wrapping left-to-right list, builds its context menu with the writing
 * commands hidden, and keeps its settings in the system parameter store. The selection lives in
 * the base class's model m_model. The delegate reads it through SelectedRole, while loadFiles and
 * the key handler change it directly. Presses and pointer moves reach the main window as
 * imageSelected and imageHovered.
 */
#include "viewer/ViewerStrip.h"

#include "common/Services.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/ui/ColorDialogService.h"
#include "platform/ui/WinColor.h"
#include "viewer/UDMMain.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Serves both as the parameter name of the stored background colour and as its description when
// written.
const QString KeyBgColor = QStringLiteral("图片预览窗口背景色");

QFont captionFont()
{
    return QFont(QStringLiteral("宋体"), 9);
}

// One cell: the picture centred in its box, a red frame round the box when selected, the
// caption below, the spacing to the next cell right and below.
class ViewerThumbDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The box is inset by the selection width from the top, and by the selection width plus the
    // horizontal spacing from the left. This keeps the red frame drawn outside the box inside the
    // cell. pictureRect uses the same box.
    static QRect thumbBox(const QRect &cell)
    {
        const int w = ViewerStrip::SelectionWidth;
        return QRect(cell.topLeft() + QPoint(w + ViewerStrip::HorizSpacing, w), ViewerStrip::ThumbSize);
    }

    // With the constants, width is 220 + 2*3 + 7 = 233, and height is 165 + 2*3 + 15 = 186 plus
    // the caption font's line height.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        const int w = ViewerStrip::SelectionWidth;
        return QSize(ViewerStrip::ThumbSize.width() + 2 * w + ViewerStrip::HorizSpacing,
                     ViewerStrip::ThumbSize.height() + 2 * w + QFontMetrics(captionFont()).height()
                         + ViewerStrip::VertSpacing);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        // Nothing here reaches past the cell. Clipped to it, the picture and the caption are
        // copied straight in even when the strip repaints several cells at once (a clip of many
        // rectangles would send them through Qt's general path, which hands large copies out
        // to other threads and waits for them).
        painter->setClipRect(option.rect, Qt::IntersectClip);
        const QRect box = thumbBox(option.rect);
        const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
        // A thumbnail smaller than the box is centred. For example, a 124x165 picture gets
        // (220-124)/2 = 48 pixels on each side.
        if (!thumb.isNull()) {
            painter->drawImage(QPoint(box.left() + (box.width() - thumb.width()) / 2,
                                      box.top() + (box.height() - thumb.height()) / 2),
                               thumb);
        } else {
            // Without a decoded image, a grey outline marks the box; shrinking by one pixel keeps
            // the outline on the box's own pixels.
            painter->setPen(QColor(0xC0, 0xC0, 0xC0));
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }
        if (index.data(ThumbStripModel::SelectedRole).toBool()) {
            const int w = ViewerStrip::SelectionWidth;
            QPen pen(Qt::red, w);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // A pen of width w is centred on its path, so growing the rectangle by w/2 puts the
            // whole frame just outside the box. With w = 3, it covers the three pixels around it.
            // Mitred joins keep the corners square.
            painter->drawRect(QRectF(box).adjusted(-w / 2.0, -w / 2.0, w / 2.0, w / 2.0));
        }
        const QFont font = captionFont();
        const QFontMetrics metrics(font);
        // The caption starts just below the frame (box bottom + 1 + selection width) and is as
        // wide as the box. Longer names are cut with an ellipsis on the right.
        const QRect text(box.left(), box.bottom() + 1 + ViewerStrip::SelectionWidth, box.width(),
                         metrics.height());
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                          metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             text.width()));
        painter->restore();
    }
};

} // namespace

QList<QStringList> ListCdFiles(const QString &folder, const QStringList &extensions)
{
    // One list per extension comes back even for a blank folder name, so callers can always index
    // by the extension's position.
    QList<QStringList> paths(extensions.size());
    if (folder.trimmed().isEmpty())
        return paths;
    const QDir dir(folder);
    QStringList filters;
    for (const QString &extension : extensions)
        filters << QStringLiteral("*.") + extension;
    // Read unsorted and sorted below, so the order never depends on how the file system lists
    // entries.
    QStringList names = dir.entryList(filters, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Names equal apart from case fall back to a case-sensitive comparison, so the order is
        // total: "A.jpg" sorts before "a.jpg".
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    for (const QString &name : std::as_const(names)) {
        for (qsizetype i = 0; i < extensions.size(); ++i) {
            // A file that matches several extensions goes only into the list of the first one
            // given.
            if (name.endsWith(QLatin1Char('.') + extensions.at(i), Qt::CaseInsensitive)) {
                paths[i] << dir.filePath(name);
                break;
            }
        }
    }
    return paths;
}

ViewerStrip::ViewerStrip(QWidget *parent) : ThumbStripView(parent)
{
    m_model->setThumbSize(ThumbSize);
    setItemDelegate(new ViewerThumbDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // One cell plus margin: 220 + 2*(3+7) + 20 = 260 pixels.
    setMinimumWidth(ThumbSize.width() + 2 * (SelectionWidth + HorizSpacing) + 20);
    setBackground(Qt::white);
    createMenu();
}

void ViewerStrip::createMenu()
{
    // Each action comes from the base class's addMenuAction and is stored through the reference.
    // The member pointers are therefore set before the connects below use them, and visibility
    // alone decides whether an item appears.
    const auto add = [this](QAction *&action, const char *name, const QString &text,
                            const QKeySequence &key, bool shown, bool checkable = false) {
        action = addMenuAction(name, text, key, checkable);
        action->setVisible(shown);
    };
    // The viewer changes no file: deleting and naming images are hidden, and so without effect.
    add(mtDelImg, "mtDelImg", QStringLiteral("删除图像(&D)"), QKeySequence(Qt::Key_Delete), false);
    add(mtImgProc, "mtImgProc", QStringLiteral("图像处理(&P)"), {}, true);
    add(mtImgFlag, "mtImgFlag", QStringLiteral("图片命名(&F)"), QKeySequence(Qt::CTRL | Qt::Key_F), false);
    add(mtDelImgFlag, "mtDelImgFlag", QStringLiteral("取消图片命名(&G)"),
        QKeySequence(Qt::CTRL | Qt::Key_G), false);
    add(mtImgPosFlag, "mtImgPosFlag", QStringLiteral("图片标注(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P),
        true);
    // Hidden, yet its shortcut clears marks (a hidden action's shortcut does not fire in Qt, so
    // keyPressEvent passes Ctrl+M on).
    add(mtDelImgPosFlag, "mtDelImgPosFlag", QStringLiteral("取消图片标注(&M)"),
        QKeySequence(Qt::CTRL | Qt::Key_M), false);
    popmImgProc->addSeparator();
    add(mtSelALL, "mtSelALL", QStringLiteral("全选图片(&A)"), QKeySequence(Qt::CTRL | Qt::Key_A), true);
    add(U1, "U1", QStringLiteral("取消选择图片(&U)"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), true);
    popmImgProc->addSeparator();
    add(mtShowPreView, "mtShowPreView", QStringLiteral("鼠标移过时显示预览(&V)"), {}, true, true);
    add(mtBgColor, "mtBgColor", QStringLiteral("背景颜色(&B)"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), true);
    add(mtInsertImgFirst, "mtInsertImgFirst", QStringLiteral("将最近采集的图片显示在前面(&P)"), {},
        true, true);
    // The hover preview starts on; hoverPreview and mouseMoveEvent read this check state.
    mtShowPreView->setChecked(true);

    connect(mtSelALL, &QAction::triggered, this, &ViewerStrip::mtSelALLClick);
    connect(U1, &QAction::triggered, this, &ViewerStrip::U1Click);
    connect(mtShowPreView, &QAction::triggered, this, &ViewerStrip::mtShowPreViewClick);
    connect(mtBgColor, &QAction::triggered, this, &ViewerStrip::mtBgColorClick);
    // Only stored: the viewer adds no images.
    connect(mtInsertImgFirst, &QAction::triggered, this, &ViewerStrip::mtInsertImgFirstClick);
}

// The base class's settings are read and written through the shared system parameter store.
QString ViewerStrip::readSetting(const QString &name) const
{
    return ReadSysParam(name);
}

bool ViewerStrip::writeSetting(const QString &name, const QString &value, const QString &desc)
{
    return WriteSysParam(name, value, desc);
}

void ViewerStrip::loadFiles(const QStringList &paths)
{
    // Clearing first keeps the previous examination's pictures out. Additive mode and the last
    // pressed row are reset along with the selection.
    m_model->clear();
    m_model->appendFiles(paths);
    m_model->deselectAll();
    m_model->setAdditive(false);
    m_lastPressRow = -1;
    scrollToTop();
}

QStringList ViewerStrip::selectedFileNames() const
{
    QStringList names;
    for (int row : m_model->selectedRowsInStripOrder())
        names << m_model->fileName(row);
    return names;
}

void ViewerStrip::readSettings()
{
    // When the stored text yields no valid colour, the strip falls back to white.
    const QColor bg = ui::colorFromWinColorText(ReadSysParam(KeyBgColor));
    setBackground(bg.isValid() ? bg : QColor(Qt::white));
    readOrderSettings();
}

QColor ViewerStrip::backgroundColor() const
{
    return m_background;
}

bool ViewerStrip::hoverPreview() const
{
    return mtShowPreView->isChecked();
}

void ViewerStrip::setBackground(const QColor &color)
{
    m_background = color;
    // The list view fills its viewport with the Base role, so changing it recolours the strip; the
    // update repaints at once.
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    viewport()->update();
}

void ViewerStrip::mtBgColorClick()
{
    // A cancelled dialog returns no value and leaves both the colour and the stored setting as
    // they were.
    const std::optional<QColor> color = ColorDialogs().pickColor(window(), m_background);
    if (!color)
        return;
    setBackground(*color);
    // Stored in the text form that readSettings decodes with colorFromWinColorText.
    WriteSysParam(KeyBgColor, ui::winColorText(*color), KeyBgColor);
}

void ViewerStrip::thumbnailPressed(int row)
{
    emit imageSelected(row);
}

void ViewerStrip::mouseMoveEvent(QMouseEvent *event)
{
    // The event is accepted and never passed to the base class.
    event->accept();
    if (!hoverPreview() || m_model->count() == 0)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    // A pointer over the space between cells gives row -1, and nothing is emitted.
    if (row >= 0)
        emit imageHovered(row);
}

// The picture or its placeholder stays inside its box; the caption and the selection frame
// around the box do not change with it.
QRect ViewerStrip::pictureRect(const QModelIndex &index) const
{
    return ViewerThumbDelegate::thumbBox(visualRect(index));
}

void ViewerStrip::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad modifier is masked out, so the keypad's Enter counts as plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Enter runs the image action only when exactly one picture is selected and the action is
        // enabled.
        if (m_model->selectedCount() == 1 && mtImgProc->isEnabled())
            mtImgProc->trigger();
    } else if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        m_model->deselectAll();
    } else if (key == Qt::Key_M && mods == Qt::ControlModifier) {
        mtDelImgPosFlag->trigger();
    } else {
        // No built-in key handling: arrows and the like do nothing here.
        event->ignore();
        return;
    }
    event->accept();
}
