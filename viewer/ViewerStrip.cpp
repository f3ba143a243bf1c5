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

const QString KeyBgColor = QStringLiteral("图片预览窗口背景色");
const QString KeyShowPreview = QStringLiteral("鼠标移过时预览图片");
const QString DescShowPreview = QStringLiteral("鼠标移过时是否预览图片（0-不预览；1-预览）");
const QString KeyNewestFirst = QStringLiteral("最近采集的图片显示在前面");
const QString DescNewestFirst =
    QStringLiteral("最近采集的图片显示在前面（取值：0-显示在前；1=显示在后）");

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

    static QRect thumbBox(const QRect &cell)
    {
        const int w = ViewerStrip::SelectionWidth;
        return QRect(cell.topLeft() + QPoint(w + ViewerStrip::HorizSpacing, w), ViewerStrip::ThumbSize);
    }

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
        const QRect box = thumbBox(option.rect);
        const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumb.isNull()) {
            painter->drawImage(QPoint(box.left() + (box.width() - thumb.width()) / 2,
                                      box.top() + (box.height() - thumb.height()) / 2),
                               thumb);
        } else {
            painter->setPen(QColor(0xC0, 0xC0, 0xC0));
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }
        if (index.data(ThumbStripModel::SelectedRole).toBool()) {
            const int w = ViewerStrip::SelectionWidth;
            QPen pen(Qt::red, w);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(box).adjusted(-w / 2.0, -w / 2.0, w / 2.0, w / 2.0));
        }
        const QFont font = captionFont();
        const QFontMetrics metrics(font);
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

QStringList ListCdFiles(const QString &folder, const QString &extension)
{
    if (folder.trimmed().isEmpty())
        return {};
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.") + extension},
                                      QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QStringList paths;
    const QString suffix = QLatin1Char('.') + extension;
    for (const QString &name : std::as_const(names))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            paths << dir.filePath(name);
    return paths;
}

ViewerStrip::ViewerStrip(QWidget *parent) : QListView(parent), m_model(new ThumbStripModel(this))
{
    setObjectName(QStringLiteral("imgEMV1"));
    m_model->setThumbSize(ThumbSize);
    setModel(m_model);
    setItemDelegate(new ViewerThumbDelegate(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(ThumbSize.width() + 2 * (SelectionWidth + HorizSpacing) + 20);
    setBackground(Qt::white);
    createMenu();
}

void ViewerStrip::createMenu()
{
    popmImgProc = new QMenu(this);
    popmImgProc->setObjectName(QStringLiteral("popmImgProc"));
    const auto add = [this](QAction *&action, const char *name, const QString &text,
                            const QKeySequence &key, bool shown, bool checkable = false) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setCheckable(checkable);
        action->setVisible(shown);
        popmImgProc->addAction(action);
        addAction(action); // shortcuts work while the strip has the focus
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
    mtShowPreView->setChecked(true);

    connect(mtSelALL, &QAction::triggered, this, &ViewerStrip::mtSelALLClick);
    connect(U1, &QAction::triggered, this, &ViewerStrip::U1Click);
    connect(mtShowPreView, &QAction::triggered, this, &ViewerStrip::mtShowPreViewClick);
    connect(mtBgColor, &QAction::triggered, this, &ViewerStrip::mtBgColorClick);
    connect(mtInsertImgFirst, &QAction::triggered, this, &ViewerStrip::mtInsertImgFirstClick);
}

void ViewerStrip::loadFolder(const QString &folder)
{
    m_model->clear();
    m_model->appendFiles(ListCdFiles(folder, QStringLiteral("jpg")));
    m_model->deselectAll();
    m_model->setAdditive(false);
    m_lastPressRow = -1;
    scrollToTop();
}

QStringList ViewerStrip::selectedFilesInOrder() const
{
    QStringList files;
    for (int row : m_model->selectedRowsInOrder())
        files << m_model->filePath(row);
    return files;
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
    const QColor bg = ui::colorFromWinColorText(ReadSysParam(KeyBgColor));
    setBackground(bg.isValid() ? bg : QColor(Qt::white));
    mtShowPreView->setChecked(ReadSysParam(KeyShowPreview) != QLatin1String("0"));
    mtInsertImgFirst->setChecked(ReadSysParam(KeyNewestFirst) == QLatin1String("0"));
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
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    viewport()->update();
}

void ViewerStrip::mtSelALLClick()
{
    m_model->selectAll();
}

void ViewerStrip::U1Click()
{
    m_model->deselectAll();
}

void ViewerStrip::mtShowPreViewClick()
{
    WriteSysParam(KeyShowPreview, mtShowPreView->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                  DescShowPreview);
}

void ViewerStrip::mtInsertImgFirstClick()
{
    // Only stored: the viewer adds no images.
    WriteSysParam(KeyNewestFirst, mtInsertImgFirst->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
                  DescNewestFirst);
}

void ViewerStrip::mtBgColorClick()
{
    const std::optional<QColor> color = ColorDialogs().pickColor(window(), m_background);
    if (!color)
        return;
    setBackground(*color);
    WriteSysParam(KeyBgColor, ui::winColorText(*color), KeyBgColor);
}

void ViewerStrip::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0) {
            m_model->click(row, event->modifiers());
            emit imageSelected(row);
        }
        m_lastPressRow = row;
    }
    event->accept();
}

void ViewerStrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ViewerStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A double click leaves the selection as one click makes it: its second press toggled the
    // thumbnail back, so toggle it again.
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        m_model->click(row, row == m_lastPressRow ? Qt::NoModifier : event->modifiers());
    m_lastPressRow = -1;
    if (m_model->selectedCount() == 1 && mtImgProc->isEnabled())
        mtImgProc->trigger();
}

void ViewerStrip::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!hoverPreview() || m_model->count() == 0)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        emit imageHovered(row);
}

void ViewerStrip::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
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

void ViewerStrip::contextMenuEvent(QContextMenuEvent *event)
{
    popmImgProc->exec(event->globalPos());
}
