/*
 * Implements the image editor. It has a column of checkable mouse-mode tools, a graphics scene, a
 * property column and a strip of the files to edit. The scene holds the document picture as a
 * pixmap at the bottom, EditObject items above it and a dashed selection outline on top. Picture
 * edits go through imageOperation and object styles through applyStyle, which covers both the
 * selected objects and objects drawn later. A thumbnail click runs imgEMV1ImageSelect: it asks
 * about unsaved changes, removes every object and loads the file into m_doc. Saving paints the
 * objects onto a copy of the picture, and the change flag gates every question.
 */
#include "common/imaging/UImgProc.h"

#include "common/Helpers.h"
#include "common/Services.h"
#include "common/imaging/EditorStrip.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgBCSetup.h"
#include "common/imaging/UImgWCSetup.h"
#include "platform/imaging/Jpeg.h"
#include "platform/system/Files.h"
#include "platform/system/Folders.h"
#include "platform/ui/ColorDialogService.h"
#include "platform/ui/MessageService.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// kConfirm is the title of every yes/no/cancel question here. The two questions differ only in how
// they word Cancel.
const QString kConfirm = QStringLiteral("请您确认");
const QString kSaveQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面。");
const QString kExitQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面（取消退出）。");

QToolButton *toolButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons expand horizontally, so two buttons in one grid row share its width.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(24);
    return b;
}

// Buttons two to a row.
void addPairs(QGridLayout *grid, const QList<QWidget *> &widgets, int firstRow = 0)
{
    // Buttons fill rows two at a time. With firstRow 3, the third widget (i = 2) lands at row 3 +
    // 1 = 4, column 0.
    for (int i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], firstRow + i / 2, i % 2);
}

// The whole picture, by its content whatever its name, within the decoding limits.
QImage readPicture(const QString &path)
{
    return DecodeScaledImage(path, {}, nullptr);
}

void paintPanel(QLabel *panel, const QColor &colour)
{
    // The stylesheet only paints the colour. The "colour" property keeps it as a value that
    // pnlColorMouseDown can read back.
    panel->setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray;").arg(colour.name()));
    panel->setProperty("colour", colour);
}

// The last is the inside frame: a solid pen drawn within the object's frame.
const Qt::PenStyle kPenStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                   Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
// These entries line up with cmbBrushStyle's eight items in order, as kPenStyles does with
// cmbPenStyle's seven. The handlers bound the index before reading either array.
const Qt::BrushStyle kBrushStyles[] = {Qt::SolidPattern,    Qt::NoBrush,         Qt::HorPattern,
                                       Qt::VerPattern,      Qt::BDiagPattern,    Qt::FDiagPattern,
                                       Qt::CrossPattern,    Qt::DiagCrossPattern};

} // namespace

QString SaveAsStartFolder(const QString &currentFile)
{
    // Passes sys::WritableStartFolder the current file's folder, or an empty string when there is
    // no file, together with the standard Pictures location.
    return sys::WritableStartFolder(currentFile.isEmpty() ? QString()
                                                          : QFileInfo(currentFile).absolutePath(),
                                    QStandardPaths::PicturesLocation);
}

TFrmImgProc::TFrmImgProc(const QStringList &files, Options options, QWidget *parent)
    : QDialog(parent), m_options(options)
{
    setWindowTitle(QStringLiteral("图像处理"));
    m_nextStyle.font = QFont(QStringLiteral("宋体"));
    m_nextStyle.font.setPixelSize(12);
    // The UI must exist first: imgEMV1 and the scene are created in buildUi.
    buildUi();
    // The strip shows at once; its thumbnails are decoded in the background.
    imgEMV1->setFiles(files);
    if (!files.isEmpty()) {
        imgEMV1->setCurrentRow(0);
        // m_shownRow is set before the load, so a click on the first thumbnail returns early
        // instead of reloading it.
        m_shownRow = 0;
        loadFile(files.first());
    }
    // Loading does not touch the change flag, so it is reset here. This also disables Save and
    // refreshes the undo buttons.
    setChanged(false);
}

TFrmImgProc::~TFrmImgProc()
{
    // The objects call back into the editor when they change; none may do so while it goes.
    for (EditObject *o : objects())
        o->setChangeNotifier({});
}

QWidget *TFrmImgProc::buildToolColumn()
{
    auto *column = new QWidget(this);
    auto *tools = new QVBoxLayout(column);
    tools->setContentsMargins(0, 0, 0, 0);

    auto group = [&](const QString &title) {
        auto *box = new QGroupBox(title, column);
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(2);
        tools->addWidget(box);
        // Each group box is returned with its grid so the buttons can be parented to the box and
        // laid out in it.
        return std::pair{box, grid};
    };
    auto [selBox, sel] = group(QStringLiteral("选取对象"));
    sbSelObj = toolButton("sbSelObj", QStringLiteral("选中目标"), selBox);
    sbSelRect = toolButton("sbSelRect", QStringLiteral("矩形"), selBox);
    sbSelDBX = toolButton("sbSelDBX", QStringLiteral("多边形"), selBox);
    sbSelCircle = toolButton("sbSelCircle", QStringLiteral("圆形"), selBox);
    sbSelectMagicWand = toolButton("sbSelectMagicWand", QStringLiteral("使用魔棒"), selBox);
    sbSelectLasso = toolButton("sbSelectLasso", QStringLiteral("使用套索"), selBox);
    sbDeSel = toolButton("sbDeSel", QStringLiteral("取消选区"), selBox);
    sbSelAllObj = toolButton("sbSelAllObj", QStringLiteral("选择所有对象"), selBox);
    sbUnSelAllObj = toolButton("sbUnSelAllObj", QStringLiteral("取消选择所有对象"), selBox);
    sbDelObj = toolButton("sbDelObj", QStringLiteral("删除对象"), selBox);
    sbDelAllObj = toolButton("sbDelAllObj", QStringLiteral("删除所有对象"), selBox);
    addPairs(sel, {sbSelObj, sbSelRect, sbSelDBX, sbSelCircle, sbSelectMagicWand, sbSelectLasso});
    // addPairs filled rows 0 to 2, so the full-width buttons start at row 3 and the delete pair
    // goes to row 6.
    sel->addWidget(sbDeSel, 3, 0, 1, 2);
    sel->addWidget(sbSelAllObj, 4, 0, 1, 2);
    sel->addWidget(sbUnSelAllObj, 5, 0, 1, 2);
    addPairs(sel, {sbDelObj, sbDelAllObj}, 6);

    auto [measureBox, measureGrid] = group(QStringLiteral("测量"));
    sbMeasureArea = toolButton("sbMeasureArea", QStringLiteral("面积"), measureBox);
    sbMeasureLen = toolButton("sbMeasureLen", QStringLiteral("周长"), measureBox);
    sbMeasureDragLen = toolButton("sbMeasureDragLen", QStringLiteral("拖曳长度"), measureBox);
    addPairs(measureGrid, {sbMeasureArea, sbMeasureLen, sbMeasureDragLen});
    cmbMUnit = new QComboBox(measureBox);
    cmbMUnit->setObjectName(QStringLiteral("cmbMUnit"));
    cmbMUnit->addItems(measure::unitNames());
    // The change handler is connected only at the end of buildUi, so choosing millimetres here
    // runs no cmbMUnitChange.
    cmbMUnit->setCurrentIndex(measure::Millimetre);
    // The unit box sits beside sbMeasureDragLen, which addPairs put at row 1, column 0.
    measureGrid->addWidget(cmbMUnit, 1, 1);
    auto *factorRow = new QHBoxLayout;
    factorRow->addWidget(new QLabel(QStringLiteral("比例 1："), measureBox));
    EdtFactor = new QLineEdit(QStringLiteral("1"), measureBox);
    EdtFactor->setObjectName(QStringLiteral("EdtFactor"));
    EdtFactor->setMaxLength(4);
    EdtFactor->setMinimumWidth(48);
    factorRow->addWidget(EdtFactor, 1);
    measureGrid->addLayout(factorRow, 2, 0, 1, 2);

    auto [insertBox, insert] = group(QStringLiteral("插入对象"));
    sbInsertLine = toolButton("sbInsertLine", QStringLiteral("直线"), insertBox);
    sbInsertRect = toolButton("sbInsertRect", QStringLiteral("矩形"), insertBox);
    sbInsertCircle = toolButton("sbInsertCircle", QStringLiteral("圆形"), insertBox);
    sbInsertImg = toolButton("sbInsertImg", QStringLiteral("图像"), insertBox);
    sbInsertText = toolButton("sbInsertText", QStringLiteral("文字"), insertBox);
    sbInserAngle = toolButton("sbInserAngle", QStringLiteral("角度"), insertBox);
    addPairs(insert, {sbInsertLine, sbInsertRect, sbInsertCircle, sbInsertImg, sbInsertText,
                      sbInserAngle});

    auto [zoomBox, zoom] = group(QStringLiteral("缩放"));
    sbZoomClick = toolButton("sbZoomClick", QStringLiteral("点击放大"), zoomBox);
    sbZoomRect = toolButton("sbZoomRect", QStringLiteral("矩形放大"), zoomBox);
    sbZoomDrag = toolButton("sbZoomDrag", QStringLiteral("拖动"), zoomBox);
    sbRestoreSize = toolButton("sbRestoreSize", QStringLiteral("恢复大小"), zoomBox);
    addPairs(zoom, {sbZoomClick, sbZoomRect, sbZoomDrag, sbRestoreSize});
    tools->addStretch();

    // Only these eighteen buttons become mouse modes. The other tool-column buttons stay plain
    // push buttons.
    m_toolOf = {{sbSelObj, SelObj},         {sbSelRect, SelRect},
                {sbSelDBX, SelPolygon},     {sbSelCircle, SelEllipse},
                {sbSelectMagicWand, MagicWand}, {sbSelectLasso, Lasso},
                {sbZoomClick, ZoomClick},   {sbZoomRect, ZoomRect},
                {sbZoomDrag, ZoomDrag},     {sbMeasureArea, MeasureArea},
                {sbMeasureLen, MeasureLen}, {sbMeasureDragLen, MeasureDragLen},
                {sbInsertLine, InsertLine}, {sbInsertRect, InsertRect},
                {sbInsertCircle, InsertCircle}, {sbInsertImg, InsertImg},
                {sbInsertText, InsertText}, {sbInserAngle, InsertAngle}};
    for (auto it = m_toolOf.cbegin(); it != m_toolOf.cend(); ++it) {
        QToolButton *b = it.key();
        const Tool tool = it.value();
        b->setCheckable(true);
        // One mouse mode at a time: a tool pressed lets every other one up; pressing it again
        // lets it up too, leaving no tool.
        connect(b, &QToolButton::toggled, this, [this, tool](bool on) {
            // When a button goes up, the tool is cleared only while it is still the current one. A
            // button let up while another tool is current leaves that tool in place.
            if (on)
                setTool(tool);
            else if (m_tool == tool)
                setTool(NoTool);
        });
    }
    return column;
}

QWidget *TFrmImgProc::buildPropertyColumn()
{
    auto *column = new QWidget(this);
    auto *right = new QVBoxLayout(column);
    right->setContentsMargins(0, 0, 0, 0);

    auto *propBox = new QGroupBox(QStringLiteral("对象属性"), column);
    auto *prop = new QGridLayout(propBox);
    prop->setContentsMargins(4, 4, 4, 4);
    prop->setSpacing(2);
    auto panel = [&](const char *name, const QColor &colour) {
        auto *l = new QLabel(propBox);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumHeight(20);
        l->setCursor(Qt::PointingHandCursor);
        paintPanel(l, colour);
        // A press on a panel reaches eventFilter, which opens the colour dialog for that panel.
        l->installEventFilter(this);
        return l;
    };
    // The panels start with the colours of the style that new objects get.
    pnlPenColor = panel("pnlPenColor", m_nextStyle.pen.color());
    pnlBrushColor = panel("pnlBrushColor", m_nextStyle.brush.color());
    prop->addWidget(new QLabel(QStringLiteral("线条"), propBox), 0, 0);
    prop->addWidget(pnlPenColor, 0, 1);
    prop->addWidget(new QLabel(QStringLiteral("填充"), propBox), 1, 0);
    prop->addWidget(pnlBrushColor, 1, 1);
    cmbPenStyle = new QComboBox(propBox);
    cmbPenStyle->setObjectName(QStringLiteral("cmbPenStyle"));
    // Item order matches kPenStyles: index 5 is no pen, and index 6 is the solid inside frame.
    cmbPenStyle->addItems({QStringLiteral("实心"), QStringLiteral("喷溅"), QStringLiteral("点"),
                           QStringLiteral("喷溅点"), QStringLiteral("喷溅点点"),
                           QStringLiteral("清除"), QStringLiteral("内边框")});
    cmbBrushStyle = new QComboBox(propBox);
    cmbBrushStyle->setObjectName(QStringLiteral("cmbBrushStyle"));
    cmbBrushStyle->addItems({QStringLiteral("实心"), QStringLiteral("清除"), QStringLiteral("水平"),
                             QStringLiteral("垂直"), QStringLiteral("F斜纹"), QStringLiteral("B斜纹"),
                             QStringLiteral("交叉线"), QStringLiteral("交叉斜纹")});
    spePenWidth = new QSpinBox(propBox);
    spePenWidth->setObjectName(QStringLiteral("spePenWidth"));
    // Pen widths run from 1 to 50 pixels.
    spePenWidth->setRange(1, 50);
    spePenWidth->setValue(1);
    prop->addWidget(cmbPenStyle, 2, 0);
    prop->addWidget(cmbBrushStyle, 2, 1);
    prop->addWidget(new QLabel(QStringLiteral("线宽"), propBox), 3, 0);
    prop->addWidget(spePenWidth, 3, 1);
    sbFontSetup = toolButton("sbFontSetup", QStringLiteral("字体设置"), propBox);
    prop->addWidget(sbFontSetup, 4, 0, 1, 2);
    auto *styleBox = new QGroupBox(QStringLiteral("字型"), propBox);
    auto *styles = new QGridLayout(styleBox);
    styles->setContentsMargins(4, 2, 4, 2);
    cbFSNormal = new QCheckBox(QStringLiteral("正常"), styleBox);
    cbFSBold = new QCheckBox(QStringLiteral("加粗"), styleBox);
    cbFSItalic = new QCheckBox(QStringLiteral("倾斜"), styleBox);
    cbFSUnderLine = new QCheckBox(QStringLiteral("下划线"), styleBox);
    cbFSNormal->setObjectName(QStringLiteral("cbFSNormal"));
    cbFSBold->setObjectName(QStringLiteral("cbFSBold"));
    cbFSItalic->setObjectName(QStringLiteral("cbFSItalic"));
    cbFSUnderLine->setObjectName(QStringLiteral("cbFSUnderLine"));
    addPairs(styles, {cbFSNormal, cbFSBold, cbFSItalic, cbFSUnderLine});
    prop->addWidget(styleBox, 5, 0, 1, 2);
    auto *pictureBox = new QGroupBox(QStringLiteral("需插入的图片"), propBox);
    imgE1 = new QLabel(pictureBox);
    imgE1->setObjectName(QStringLiteral("imgE1"));
    imgE1->setToolTip(QStringLiteral("点击更换所需使用的图片"));
    imgE1->setFixedHeight(60);
    imgE1->setAlignment(Qt::AlignCenter);
    imgE1->setFrameShape(QFrame::StyledPanel);
    // A press on this label reaches eventFilter, which runs imgE1MouseDown to choose the picture
    // that inserted objects show.
    imgE1->installEventFilter(this);
    (new QVBoxLayout(pictureBox))->addWidget(imgE1);
    prop->addWidget(pictureBox, 6, 0, 1, 2);
    right->addWidget(propBox);

    auto *adjGroup = new QGroupBox(QStringLiteral("图像调整"), column);
    auto *adj = new QGridLayout(adjGroup);
    adj->setContentsMargins(4, 4, 4, 4);
    adj->setSpacing(2);
    sbWCSetup = toolButton("sbWCSetup", QStringLiteral("伪彩设置"), adjGroup);
    sbBCSetup = toolButton("sbBCSetup", QStringLiteral("亮度/对比度设置"), adjGroup);
    cbFX = new QCheckBox(QStringLiteral("反色（相）显示(&I)"), adjGroup);
    cbFX->setObjectName(QStringLiteral("cbFX"));
    sbSharpen = toolButton("sbSharpen", QStringLiteral("锐化"), adjGroup);
    sbImgCut = toolButton("sbImgCut", QStringLiteral("裁剪"), adjGroup);
    sbUndo = toolButton("sbUndo", QStringLiteral("撤销"), adjGroup);
    sbRedo = toolButton("sbRedo", QStringLiteral("重做"), adjGroup);
    adj->addWidget(sbWCSetup, 0, 0);
    adj->addWidget(sbSharpen, 0, 1);
    adj->addWidget(sbBCSetup, 1, 0, 1, 2);
    adj->addWidget(cbFX, 2, 0, 1, 2);
    addPairs(adj, {sbUndo, sbRedo, sbImgCut}, 3);
    right->addWidget(adjGroup);

    sbSave = toolButton("sbSave", QStringLiteral("保存(&S)"), column);
    sbSaveAs = toolButton("sbSaveAs", QStringLiteral("另存为(&E)"), column);
    // The exit caption depends on whether the editor may only save copies.
    sbExit = toolButton("sbExit",
                        m_options.saveAsOnly ? QStringLiteral("退出处理(&X)") : QStringLiteral("退出"),
                        column);
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(sbSave);
    saveRow->addWidget(sbSaveAs);
    right->addLayout(saveRow);
    // The stretch keeps the exit button at the bottom of the column.
    right->addStretch();
    right->addWidget(sbExit);
    return column;
}

void TFrmImgProc::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    root->addLayout(top, 1);

    QWidget *tools = buildToolColumn();
    tools->setFixedWidth(176);
    top->addWidget(tools);

    m_scene = new QGraphicsScene(this);
    imgEV1 = new QGraphicsView(m_scene, this);
    imgEV1->setObjectName(QStringLiteral("imgEV1"));
    imgEV1->setMinimumSize(400, 300);
    // The canvas background also fills the cut-away parts of a shaped crop in sbImgCutClick.
    imgEV1->setBackgroundBrush(palette().color(QPalette::WindowText));
    // Mouse events arrive at the viewport and key events at the view, so both are filtered.
    // eventFilter sends each to canvasMouse or canvasKey.
    imgEV1->viewport()->installEventFilter(this);
    imgEV1->installEventFilter(this);
    imgEV1->setMouseTracking(true);
    m_pixmap = m_scene->addPixmap({});
    // The picture lies below every object, and the selection outline lies above them all. Its
    // zero-width pen stays one pixel wide at any zoom. It stays hidden until the document has a
    // selection.
    m_pixmap->setZValue(-10);
    m_selItem = m_scene->addPath({}, QPen(Qt::white, 0, Qt::DashLine));
    m_selItem->setZValue(1000);
    m_selItem->hide();
    top->addWidget(imgEV1, 1);

    QWidget *props = buildPropertyColumn();
    props->setFixedWidth(184);
    top->addWidget(props);

    imgEMV1 = new EditorStrip(this);
    root->addWidget(imgEMV1);

    connect(sbDeSel, &QToolButton::clicked, this, [this] {
        // Clears both the document's selection and the trace being drawn, then hides the outline.
        m_doc.clearSelection();
        m_trace.clear();
        showSelection();
    });
    // Dropping the view's transform undoes every zoom.
    connect(sbRestoreSize, &QToolButton::clicked, this, [this] { imgEV1->resetTransform(); });
    connect(sbSelAllObj, &QToolButton::clicked, this, [this] {
        // objects() leaves out the object still being drawn, so it is never selected here.
        for (EditObject *o : objects())
            o->setSelected(true);
    });
    connect(sbUnSelAllObj, &QToolButton::clicked, this, [this] { m_scene->clearSelection(); });
    connect(sbDelObj, &QToolButton::clicked, this, &TFrmImgProc::sbDelObjClick);
    connect(sbDelAllObj, &QToolButton::clicked, this, &TFrmImgProc::sbDelAllObjClick);
    connect(cbFX, &QCheckBox::clicked, this, [this] {
        // Every click inverts once more, whatever the check mark says.
        imageOperation([this] { m_doc.negative(); });
    });
    connect(sbSharpen, &QToolButton::clicked, this,
            [this] { imageOperation([this] { m_doc.sharpen(10); }); });
    // Undo and redo go through imageOperation as well, so each one marks the picture changed, even
    // when it returns to the loaded picture.
    connect(sbUndo, &QToolButton::clicked, this, [this] { imageOperation([this] { m_doc.undo(); }); });
    connect(sbRedo, &QToolButton::clicked, this, [this] { imageOperation([this] { m_doc.redo(); }); });
    connect(sbWCSetup, &QToolButton::clicked, this, &TFrmImgProc::sbWCSetupClick);
    connect(sbBCSetup, &QToolButton::clicked, this, &TFrmImgProc::sbBCSetupClick);
    connect(sbImgCut, &QToolButton::clicked, this, &TFrmImgProc::sbImgCutClick);
    connect(sbSave, &QToolButton::clicked, this, &TFrmImgProc::sbSaveClick);
    connect(sbSaveAs, &QToolButton::clicked, this, &TFrmImgProc::sbSaveAsClick);
    connect(sbExit, &QToolButton::clicked, this, &TFrmImgProc::sbExitClick);
    connect(sbFontSetup, &QToolButton::clicked, this, &TFrmImgProc::sbFontSetupClick);
    connect(imgEMV1, &EditorStrip::thumbnailClicked, this, &TFrmImgProc::imgEMV1ImageSelect);

    // activated fires only on a user choice. The bound check keeps the index inside kPenStyles'
    // seven entries, and index 6 also sets the inside frame.
    connect(cmbPenStyle, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= 7)
            return;
        const Qt::PenStyle style = kPenStyles[index];
        const bool inside = index == 6;
        applyStyle([style, inside](ObjectStyle &s) {
            s.pen.setStyle(style);
            s.insideFrame = inside;
        });
    });
    connect(cmbBrushStyle, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= 8)
            return;
        const Qt::BrushStyle style = kBrushStyles[index];
        applyStyle([style](ObjectStyle &s) { s.brush.setStyle(style); });
    });
    // Each new width goes to the selected objects and to the style of objects drawn later.
    connect(spePenWidth, &QSpinBox::valueChanged, this, [this](int width) {
        applyStyle([width](ObjectStyle &s) { s.pen.setWidth(width); });
    });
    for (QCheckBox *box : {cbFSNormal, cbFSBold, cbFSItalic, cbFSUnderLine})
        connect(box, &QCheckBox::clicked, this, [this, box] { fontStyleClick(box); });
    connect(cmbMUnit, &QComboBox::currentIndexChanged, this, &TFrmImgProc::cmbMUnitChange);
    // textEdited fires only on typing, so EdtFactorChange's own setText does not call it again.
    connect(EdtFactor, &QLineEdit::textEdited, this, &TFrmImgProc::EdtFactorChange);
}

void TFrmImgProc::setSaveAsChooser(std::function<QString(const QString &)> chooser)
{
    // This and the two setters below let a caller supply its own chooser. While one is empty, the
    // standard dialog is used instead.
    m_saveAsChooser = std::move(chooser);
}

void TFrmImgProc::setFontChooser(std::function<std::optional<QFont>(const QFont &)> chooser)
{
    m_fontChooser = std::move(chooser);
}

void TFrmImgProc::setPictureChooser(std::function<QString()> chooser)
{
    m_pictureChooser = std::move(chooser);
}

bool TFrmImgProc::hasUnsavedChanges() const
{
    return m_changed;
}

void TFrmImgProc::selectThumbnail(int row)
{
    // Takes the same path as a click on the strip, including the save question and the skip when
    // the row is already shown.
    imgEMV1ImageSelect(row);
}

int TFrmImgProc::selectedThumbnail() const
{
    return imgEMV1->currentRow();
}

QList<EditObject *> TFrmImgProc::objects() const
{
    QList<EditObject *> out;
    // Stacking order, bottom first, as they are painted when saved.
    const QList<QGraphicsItem *> items = m_scene->items(Qt::AscendingOrder);
    // dynamic_cast passes over the picture pixmap and the selection outline. m_creating is left
    // out so that an object still being drawn is never saved, styled or deleted through this list.
    for (QGraphicsItem *item : items)
        if (auto *o = dynamic_cast<EditObject *>(item); o && o != m_creating)
            out.append(o);
    return out;
}

QList<EditObject *> TFrmImgProc::selectedObjects() const
{
    QList<EditObject *> out;
    for (EditObject *o : objects())
        if (o->isSelected())
            out.append(o);
    return out;
}

QImage TFrmImgProc::composedPicture() const
{
    // The document picture itself is not painted on; the objects are drawn onto what PaintObjects
    // returns.
    return PaintObjects(m_doc.picture(), objects());
}

void TFrmImgProc::loadFile(const QString &path)
{
    // The magnifier is closed before the picture it shows is replaced.
    closeMagnifier();
    m_doc.load(readPicture(path));
    FCurrentFile = path;
    m_trace.clear();
    // The scale takes its dpi from the new picture on each axis. refreshMeasurements then
    // recomputes the measurement objects, which survive a reload.
    m_scale.dpiX = measure::pictureDpi(m_doc.picture(), Qt::Horizontal);
    m_scale.dpiY = measure::pictureDpi(m_doc.picture(), Qt::Vertical);
    refreshMeasurements();
    showPicture();
}

void TFrmImgProc::showPicture()
{
    m_pixmap->setPixmap(QPixmap::fromImage(m_doc.picture()));
    // The scene rectangle follows the picture, so after a crop the view scrolls over the new size
    // only.
    m_scene->setSceneRect(m_doc.picture().rect());
    showSelection();
    updateUndoButtons();
}

void TFrmImgProc::showSelection()
{
    if (m_doc.hasSelection()) {
        m_selItem->setPath(m_doc.selectionShape());
        m_selItem->show();
    } else {
        m_selItem->hide();
    }
}

void TFrmImgProc::setChanged(bool changed)
{
    // Pictures that may not be written over never count as changed: nothing asks, nothing saves
    // in place.
    m_changed = changed && !m_options.saveAsOnly;
    // Save is enabled only while there is a change that counts.
    sbSave->setEnabled(m_changed);
    updateUndoButtons();
}

void TFrmImgProc::updateUndoButtons()
{
    sbUndo->setEnabled(m_doc.canUndo());
    sbRedo->setEnabled(m_doc.canRedo());
}

void TFrmImgProc::imageOperation(const std::function<void()> &op)
{
    // The order matters: the operation runs first, then the canvas and undo buttons are redrawn
    // from the new state, then the picture is marked changed.
    op();
    showPicture();
    setChanged(true);
}

void TFrmImgProc::applyStyle(const std::function<void(ObjectStyle &)> &change)
{
    // Each object's own style is copied and only the changed field is set. For example, a new pen
    // width keeps each selected object's colours.
    for (EditObject *o : selectedObjects()) {
        ObjectStyle style = o->style();
        change(style);
        o->setStyle(style);
    }
    // m_nextStyle takes the same change, so objects drawn later match.
    change(m_nextStyle);
}

void TFrmImgProc::pnlColorMouseDown(QLabel *panel)
{
    const QColor current = panel->property("colour").value<QColor>();
    // pickColor gives no value when the dialog is cancelled, and the panel then keeps its colour.
    // That colour is still applied: a selected object with a red pen becomes black when the panel
    // shows black.
    if (const auto chosen = ColorDialogs().pickColor(this, current))
        paintPanel(panel, *chosen);
    // The panel's colour is applied whether or not the dialog was confirmed.
    const QColor colour = panel->property("colour").value<QColor>();
    if (panel == pnlPenColor) {
        applyStyle([colour](ObjectStyle &s) { s.pen.setColor(colour); });
    } else {
        applyStyle([colour](ObjectStyle &s) { s.brush.setColor(colour); });
    }
}

void TFrmImgProc::sbFontSetupClick()
{
    std::optional<QFont> chosen;
    if (m_fontChooser) {
        // The chooser returns no value on cancel. The standard dialog reports a cancel through ok
        // instead.
        chosen = m_fontChooser(m_nextStyle.font);
    } else {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, m_nextStyle.font, this);
        if (ok)
            chosen = f;
    }
    if (!chosen)
        return;
    const QFont font = *chosen;
    // The whole font is replaced on each selected object, including its bold, italic and
    // underline.
    applyStyle([font](ObjectStyle &s) { s.font = font; });
}

void TFrmImgProc::fontStyleClick(QCheckBox *box)
{
    const bool on = box->isChecked();
    if (box == cbFSNormal) {
        // Unchecking "正常" changes nothing; checking it clears every style.
        if (!on)
            return;
        // setChecked emits no clicked signal, so unchecking these boxes does not run
        // fontStyleClick again.
        for (QCheckBox *other : {cbFSBold, cbFSItalic, cbFSUnderLine})
            other->setChecked(false);
        auto plain = [](QFont f) {
            f.setBold(false);
            f.setItalic(false);
            f.setUnderline(false);
            return f;
        };
        applyStyle([plain](ObjectStyle &s) { s.font = plain(s.font); });
        return;
    }
    // Only the attribute of the clicked box is set. The font's other attributes on each object
    // stay as they were.
    auto set = [box, on, this](QFont f) {
        if (box == cbFSBold)
            f.setBold(on);
        else if (box == cbFSItalic)
            f.setItalic(on);
        else
            f.setUnderline(on);
        return f;
    };
    applyStyle([set](ObjectStyle &s) { s.font = set(s.font); });
}

void TFrmImgProc::imgE1MouseDown()
{
    QString path;
    if (m_pictureChooser) {
        path = m_pictureChooser();
    } else {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, QStringLiteral("请您选择需使用的图像"), QString(),
            QStringLiteral("所有支持的图片 (*.bmp *.jpg *.jpeg);;JPEG/JPG图片 (*.jpg *.jpeg);;"
                           "位图文件 (*.bmp)"));
        // When several files are chosen, only the first is used.
        if (!files.isEmpty())
            path = files.first();
    }
    if (path.isEmpty())
        return;
    // A file that cannot be read is passed over: the picture stays as it was.
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return;
    // The label shows the picture scaled to fit its box, keeping the proportions.
    imgE1->setPixmap(QPixmap::fromImage(
        picture.scaled(imgE1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Only picture objects show a picture; the others keep their look and stay unchanged.
    for (EditObject *o : selectedObjects())
        if (o->kind() == EditObject::Picture) {
            ObjectStyle style = o->style();
            style.picture = picture;
            o->setStyle(style);
        }
    // New picture objects start with this picture.
    m_nextStyle.picture = picture;
}

void TFrmImgProc::cmbMUnitChange()
{
    const int index = cmbMUnit->currentIndex();
    // The check keeps the cast to measure::Unit within its range, for example when the index is
    // -1.
    if (index < 0 || index >= measure::UnitCount)
        return;
    m_scale.unit = measure::Unit(index);
    refreshMeasurements();
}

void TFrmImgProc::EdtFactorChange()
{
    // Text that IsFloatText rejects becomes "1". For example, "abc" gives a factor of 1, and "2.5"
    // gives 2.5.
    if (!IsFloatText(EdtFactor->text().trimmed()))
        EdtFactor->setText(QStringLiteral("1"));
    // 0 and negative scales are taken as typed.
    m_scale.factor = EdtFactor->text().trimmed().toDouble();
    refreshMeasurements();
}

void TFrmImgProc::refreshMeasurements()
{
    // Only measurement objects depend on the scale, so only they are refreshed.
    for (EditObject *o : objects())
        if (o->isMeasurement())
            o->refresh();
}

void TFrmImgProc::sbDelObjClick()
{
    const QList<EditObject *> chosen = selectedObjects();
    if (chosen.isEmpty()) {
        ShowInfo(QStringLiteral("请先选择需删除的对象！"));
        return;
    }
    // Only Yes deletes; No and Cancel both leave the objects.
    if (AskYesNoCancel(QStringLiteral("您真的要删除当前选中的 %1 个对象吗？\r\r请注意：此操作不可恢复！")
                           .arg(chosen.size()),
                       kConfirm)
        != ui::Yes)
        return;
    // Deleting an item takes it off the scene. The top object goes first.
    for (auto it = chosen.crbegin(); it != chosen.crend(); ++it)
        delete *it;
    setChanged(true);
}

void TFrmImgProc::sbDelAllObjClick()
{
    const QList<EditObject *> all = objects();
    if (all.isEmpty()) {
        ShowInfo(QStringLiteral("图片中无对象！"));
        return;
    }
    if (AskYesNoCancel(QStringLiteral("您真的要删除当前图像中的全部对象吗？（共 %1 个对象）\r\r"
                                      "请注意：此操作不可恢复！")
                           .arg(all.size()),
                       kConfirm)
        != ui::Yes)
        return;
    // The change flag is set only when objects were actually removed.
    removeAllObjects();
    setChanged(true);
}

void TFrmImgProc::removeAllObjects()
{
    // finishObject runs before the objects are collected, because objects() passes over
    // m_creating.
    finishObject();
    for (EditObject *o : objects())
        delete o;
}

void TFrmImgProc::sbWCSetupClick()
{
    TFrmImgWCSetup dlg(m_options.presets, !m_options.saveAsOnly, this);
    dlg.setSource(m_doc.picture());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The three offsets are applied as one operation, so they count as one change.
    const int r = dlg.red(), g = dlg.green(), b = dlg.blue();
    imageOperation([&] { m_doc.addOffsets(r, g, b); });
}

void TFrmImgProc::sbBCSetupClick()
{
    TFrmImgBCSetup dlg(this);
    dlg.setSource(m_doc.picture());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // These are the same steps the dialog's preview takes. For example, brightness 30 and contrast
    // -20 give addOffsets(30, 30, 30) and then applyContrast(-20).
    const int b = dlg.brightness(), c = dlg.contrast();
    // Two operations: one undo takes back only the contrast.
    imageOperation([&] {
        m_doc.addOffsets(b, b, b);
        m_doc.applyContrast(c);
    });
}

bool TFrmImgProc::writePicture(const QImage &picture, const QString &path, QString *error)
{
    // The lower-cased suffix picks the route. For example, "scan.JPG" takes the JPEG encoder at
    // quality 100, and "scan.BMP" is encoded as "bmp".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return imaging::saveJpeg(picture, path, 100, error);
    // Other formats are encoded in memory and replace the file the same way as a JPEG does: a
    // crash while saving never costs the picture that was there.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, suffix.toLatin1().constData())
        && sys::WriteFileAtomically(path, bytes, error))
        return true;
    // A general message is used only when the failing step left none.
    if (error && error->isEmpty())
        *error = QStringLiteral("无法写入 %1").arg(path);
    return false;
}

bool TFrmImgProc::saveCurrent()
{
    // With no picture loaded there is nothing to write, and callers take this as a failed save.
    if (FCurrentFile.isEmpty())
        return false;
    QString error;
    // The objects are painted onto a copy: they stay editable on the canvas, and a later save
    // after moving one never carries a ghost of where it was.
    if (!writePicture(composedPicture(), FCurrentFile, &error)) {
        // An unsaved picture must never look saved: the change flag stays on.
        ShowError(QStringLiteral("保存图片失败！") + QStringLiteral("\r\r") + error);
        return false;
    }
    setChanged(false);
    // The saved file's thumbnail is decoded again so the strip shows the new content.
    imgEMV1->strip()->refreshFile(FCurrentFile);
    emit fileSaved(FCurrentFile);
    return true;
}

void TFrmImgProc::sbSaveClick()
{
    if (m_options.saveAsOnly) {
        // In save-as-only mode, Save runs the Save As path.
        sbSaveAs->click();
        return;
    }
    // Without a counted change, Save asks nothing.
    if (!m_changed)
        return;
    switch (AskYesNoCancel(kSaveQuestion, kConfirm)) {
    case ui::Yes:
        saveCurrent();
        break;
    case ui::No: {
        // Back to the picture on disc, history cleared; the objects stay, and so does the
        // change flag (they are still unsaved).
        if (const int row = imgEMV1->currentRow(); row >= 0)
            loadFile(imgEMV1->filePath(row));
        break;
    }
    default:
        break;
    }
}

void TFrmImgProc::sbSaveAsClick()
{
    if (FCurrentFile.isEmpty())
        return;
    QString target;
    if (m_saveAsChooser) {
        target = m_saveAsChooser(FCurrentFile);
    } else {
        QFileDialog dlg(this, QStringLiteral("将图片另存为"), SaveAsStartFolder(FCurrentFile),
                        QStringLiteral("JPG图片 (*.jpg)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        // The overwrite question is our own, below.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            target = dlg.selectedFiles().first();
    }
    // An empty target means the chooser or the dialog was cancelled.
    if (target.isEmpty())
        return;
    // An existing file is overwritten only on Yes.
    if (QFileInfo::exists(target)
        && AskYesNoCancel(QStringLiteral("图片\r\r") + target
                              + QStringLiteral("\r\r已经存在，您要覆盖它吗？"),
                          kConfirm)
               != ui::Yes)
        return;
    QString error;
    // The copy gets the composed picture, but FCurrentFile and the change flag stay as they were:
    // the file being edited still counts as unsaved.
    if (!writePicture(composedPicture(), target, &error)) {
        ShowError(QStringLiteral("将图片另存失败！"));
        return;
    }
    emit fileSaved(target);
}

void TFrmImgProc::sbImgCutClick()
{
    if (!m_doc.hasSelection()) {
        ShowInfo(QStringLiteral("您未选择所需保留的图片内容，此时无法进行裁剪。"));
        return;
    }
    if (AskYesNoCancel(QStringLiteral("您真的要对图片进行裁剪吗？\r\r"
                                      "是 - 裁剪；否 - 不裁剪；取消 - 返回编辑界面。"),
                       kConfirm)
        != ui::Yes)
        return;
    // Outside a shaped selection the picture takes the canvas's own background.
    m_doc.crop(imgEV1->backgroundBrush().color());
    // Redraws at the cropped size, which also moves the scene rectangle.
    showPicture();
    setChanged(true);
}

void TFrmImgProc::imgEMV1ImageSelect(int row)
{
    // An out-of-range row, or the one already shown, changes nothing, so clicking the shown
    // thumbnail neither asks nor reloads.
    if (row < 0 || row >= imgEMV1->count() || row == m_shownRow)
        return;
    if (m_changed) {
        const int answer = AskYesNoCancel(kSaveQuestion, kConfirm);
        // The strip keeps framing the picture still on the canvas.
        if (answer == ui::Cancel || (answer == ui::Yes && !saveCurrent()))
            return;
    }
    // The strip moves only once the old picture is saved or discarded.
    m_shownRow = row;
    imgEMV1->setCurrentRow(row);
    // Unlike the No answer in sbSaveClick, switching pictures removes every object, because they
    // belong to the picture being left.
    removeAllObjects();
    loadFile(imgEMV1->filePath(row));
    setChanged(false);
}

bool TFrmImgProc::askToLeave()
{
    // True means the editor may close. Yes allows it only when the save succeeded, and Cancel
    // keeps the editor open.
    if (!m_changed)
        return true;
    switch (AskYesNoCancel(kExitQuestion, kConfirm)) {
    case ui::Yes:
        return saveCurrent();
    case ui::No:
        return true;
    default:
        return false;
    }
}

void TFrmImgProc::sbExitClick()
{
    if (!askToLeave())
        return;
    // m_leaving records that the question has been answered, so closeEvent lets the dialog go
    // without asking again.
    m_leaving = true;
    accept();
}

void TFrmImgProc::closeEvent(QCloseEvent *event)
{
    // The close box asks the same question as the exit button, so that edits are not dropped
    // by a stray click.
    if (m_leaving || askToLeave()) {
        m_leaving = true;
        event->accept();
        // Once leaving is settled, later close events pass without a question.
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TFrmImgProc::keyPressEvent(QKeyEvent *event)
{
    // The canvas gets the key first, for the current tool.
    if (canvasKey(event))
        return;
    if (event->key() == Qt::Key_Escape)
        return; // Esc never closes the editor behind the operator's back
    QDialog::keyPressEvent(event);
}

bool TFrmImgProc::eventFilter(QObject *watched, QEvent *event)
{
    // A press on either colour panel is consumed and opens the colour dialog for that panel.
    if ((watched == pnlPenColor || watched == pnlBrushColor)
        && event->type() == QEvent::MouseButtonPress) {
        pnlColorMouseDown(static_cast<QLabel *>(watched));
        return true;
    }
    if (watched == imgE1 && event->type() == QEvent::MouseButtonPress) {
        imgE1MouseDown();
        return true;
    }
    // Keys on the view go to the canvas, and the return value decides whether the view still sees
    // them.
    if (watched == imgEV1 && event->type() == QEvent::KeyPress)
        return canvasKey(static_cast<QKeyEvent *>(event));
    if (imgEV1 && watched == imgEV1->viewport())
        if (auto *me = dynamic_cast<QMouseEvent *>(event))
            return canvasMouse(me);
    return QDialog::eventFilter(watched, event);
}
