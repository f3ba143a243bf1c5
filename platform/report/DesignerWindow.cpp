/*
 * Hosts the report designer: a dialog that puts a field list and tool palette on the left, the
 * page canvas in the middle and a property panel on the right, all editing one DesignerDocument.
 * Toolbar actions, palette tools, field drops and property edits each call into the document. The
 * document's changed and selectionChanged signals flow back into refreshProperties and
 * updateTitle, so the widgets only ever mirror the document. File dialogs, error boxes, save
 * prompts, picture choice and preview go through the DesignerHooks callbacks, and each hook is
 * checked for emptiness before use. Two flags shape the flow: m_refreshing stops property widgets
 * from writing back while they are being filled, and m_autoFit keeps the zoom following the
 * viewport width until the user picks a zoom.
 */
#include "platform/report/DesignerWindow.h"

#include "platform/report/ReportError.h"
#include "platform/report/TemplateFile.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

namespace {

// The field list hands its fields to the page by drag and drop.
class FieldTree final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Offers only the designer field type, the same one mimeData fills in, so a drag from this
    // list carries nothing else.
    QStringList mimeTypes() const override { return {QLatin1String(designerFieldMime())}; }
    // Packs only the first dragged item as UTF-8 "kind\nname"; for example, a field whose stored
    // kind is 2 and whose name is Qty gives "2\nQty". The kind comes from the Qt::UserRole data
    // that buildFieldList sets.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // With no items there is no payload, and null is returned instead of an empty QMimeData.
        if (items.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        const QTreeWidgetItem *item = items.constFirst();
        data->setData(QLatin1String(designerFieldMime()),
                      (QString::number(item->data(0, Qt::UserRole).toInt()) + u'\n' + item->text(0)).toUtf8());
        return data;
    }
};

// Builds a millimetre spin box ranging from 0 to max with one decimal and a 0.5 step. Callers
// lower the default max: 20 for frame width, 200 for margins and 2000 for custom paper.
QDoubleSpinBox *lengthBox(QWidget *parent, const QString &name, double max = TemplateFile::kMaxLengthMm)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    // One undo step per finished entry, not one per typed digit.
    box->setKeyboardTracking(false);
    return box;
}

// The paper choices in editPage in combo order. Each combo item stores int(paper), so findData can
// select the template's current paper. Only the Custom entry enables the width and height boxes.
const struct
{
    PaperSize paper;
    const char *name;
} Papers[] = {{PaperSize::A4, "A4 (210×297)"},         {PaperSize::B5, "B5 (176×250)"},
              {PaperSize::B5Jis, "B5 JIS (182×257)"},  {PaperSize::K16, "16开 (184×260)"},
              {PaperSize::K16Large, "大16开 (195×270)"}, {PaperSize::Custom, "自定义"}};

} // namespace

// The starting template for a new design, built from three bands of 20, 100 and 10 mm. It is used
// both by the constructor and by newTemplate.
ReportTemplate DesignerWindow::blankTemplate()
{
    ReportTemplate t;
    t.addBand(BandKind::ReportTitle, 20);
    t.addBand(BandKind::MasterData, 100);
    t.addBand(BandKind::PageFooter, 10);
    return t;
}

// The canvas is built with m_doc and draws that same document. Both are children of this dialog,
// so they go away with it.
DesignerWindow::DesignerWindow(DesignerHooks hooks, QWidget *parent)
    : QDialog(parent), m_hooks(std::move(hooks)), m_doc(new DesignerDocument(this)),
      m_canvas(new DesignerCanvas(m_doc, this))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto *mainBar = new QToolBar(this);
    auto *paletteBar = new QToolBar(this);
    // Must run before the palette grid below, because it fills m_toolActions; without it the grid
    // loop would make no buttons.
    buildToolBars(mainBar, paletteBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Resizes of the scroll viewport reach eventFilter, which refits the page while m_autoFit is
    // on.
    m_scroll->viewport()->installEventFilter(this);

    // The palette in rows of four, so that every tool shows in the narrow left column.
    auto *palette = new QWidget(this);
    palette->setObjectName(QStringLiteral("pnlPalette"));
    auto *paletteGrid = new QGridLayout(palette);
    paletteGrid->setContentsMargins(2, 2, 2, 2);
    paletteGrid->setSpacing(2);
    // Lays the tools out four per row: index 5 lands at row 1, column 1. Each button shares its
    // QAction with paletteBar, so checked state, exclusivity and triggering stay the same.
    for (int i = 0; i < m_toolActions.size(); ++i) {
        auto *b = new QToolButton(palette);
        b->setDefaultAction(m_toolActions.at(i));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        paletteGrid->addWidget(b, i / 4, i % 4);
    }
    // The toolbar form of the palette is not shown, but its actions still live and drive the grid
    // buttons above.
    paletteBar->hide();
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(palette);
    // Stretch 1 gives the field list all the height that the palette does not use.
    leftLayout->addWidget(buildFieldList(), 1);

    // The property panel scrolls only vertically. Its 260-pixel minimum keeps the form's fields
    // readable.
    auto *propertyScroll = new QScrollArea(this);
    propertyScroll->setWidget(buildProperties());
    propertyScroll->setWidgetResizable(true);
    propertyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propertyScroll->setMinimumWidth(260);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(m_scroll);
    splitter->addWidget(propertyScroll);
    // Only the canvas column takes extra width when the window grows. The side columns start at
    // 210 and 280 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({210, 520, 280});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(mainBar);
    layout->addWidget(splitter, 1);
    resize(1010, 700);

    // Any document change can alter the shown object's values and the modified mark, so both the
    // panel and the title are redone.
    connect(m_doc, &DesignerDocument::changed, this, [this] {
        refreshProperties();
        updateTitle();
    });
    connect(m_doc, &DesignerDocument::selectionChanged, this, &DesignerWindow::refreshProperties);
    // setChecked emits toggled, not triggered, so this only moves the palette's check back to the
    // select arrow. The canvas's own tool is not set again from here.
    connect(m_canvas, &DesignerCanvas::toolFinished, this, [this] {
        m_toolActions.constFirst()->setChecked(true);
    });
    // m_text's row is visible only while a Text object is selected (see refreshProperties), so
    // other objects do not steal focus into a hidden box.
    connect(m_canvas, &DesignerCanvas::editRequested, this, [this] {
        if (m_text->isVisibleTo(this))
            m_text->setFocus();
    });
    // Opens on the blank template with no path and an unmodified state.
    setTemplate(blankTemplate(), {});
}

// Finds an action by object name, such as "actSave", anywhere among the dialog's children. It
// returns null when no child has that name.
QAction *DesignerWindow::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void DesignerWindow::buildToolBars(QToolBar *bar, QToolBar *palette)
{
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a text-only action to the main bar with an object name, a shortcut and a tooltip that
    // appends the shortcut in native form in parentheses. Actions without a shortcut get plain
    // text as their tooltip.
    auto add = [this, bar](const char *name, const QString &text, const QKeySequence &key,
                           auto handler) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setToolTip(key.isEmpty() ? text : text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // maybeSave comes first: if the user cancels or the save fails, the current template stays.
    add("actNew", QStringLiteral("新建"), QKeySequence::New, [this] {
        if (maybeSave())
            newTemplate();
    });
    add("actOpen", QStringLiteral("打开"), QKeySequence::Open, [this] {
        if (maybeSave())
            openTemplate();
    });
    add("actSave", QStringLiteral("保存"), QKeySequence::Save, [this] { save(); });
    add("actSaveAs", QStringLiteral("另存为"), QKeySequence(), [this] { saveAs(); });
    bar->addSeparator();
    QAction *undo = add("actUndo", QStringLiteral("撤销"), QKeySequence::Undo, [this] { m_doc->undo(); });
    QAction *redo = add("actRedo", QStringLiteral("重做"), QKeySequence::Redo, [this] { m_doc->redo(); });
    add("actDelete", QStringLiteral("删除"), QKeySequence(), [this] { m_doc->deleteSelection(); });
    // Undo and redo enablement is recomputed only when the document emits changed.
    connect(m_doc, &DesignerDocument::changed, this, [this, undo, redo] {
        undo->setEnabled(m_doc->canUndo());
        redo->setEnabled(m_doc->canRedo());
    });
    bar->addSeparator();

    // Alignment, under one button with a menu: the bar stays short on a small screen.
    auto *alignButton = new QToolButton(bar);
    alignButton->setText(QStringLiteral("对齐"));
    alignButton->setObjectName(QStringLiteral("tbAlign"));
    alignButton->setPopupMode(QToolButton::InstantPopup);
    auto *alignMenu = new QMenu(alignButton);
    const struct
    {
        const char *name;
        const char *text;
        Alignment how;
    } aligns[] = {{"actAlignLeft", "左对齐", Alignment::Left},
                  {"actAlignRight", "右对齐", Alignment::Right},
                  {"actAlignTop", "顶端对齐", Alignment::Top},
                  {"actAlignBottom", "底端对齐", Alignment::Bottom},
                  {"actAlignHCenter", "水平中线对齐", Alignment::HCenter},
                  {"actAlignVCenter", "垂直中线对齐", Alignment::VCenter},
                  {"actAlignBand", "在栏内水平居中", Alignment::CenterInBand},
                  {"actSameWidth", "相同宽度", Alignment::SameWidth},
                  {"actSameHeight", "相同高度", Alignment::SameHeight}};
    for (const auto &a : aligns) {
        QAction *act = alignMenu->addAction(QString::fromUtf8(a.text));
        act->setObjectName(QLatin1String(a.name));
        // The Alignment is copied to a local because the lambda outlives this function and its
        // table. Capturing the loop element by reference would dangle.
        const Alignment how = a.how;
        connect(act, &QAction::triggered, this, [this, how] { m_doc->alignSelection(how); });
    }
    alignButton->setMenu(alignMenu);
    bar->addWidget(alignButton);

    // A zoom the user chose stays; until then the page follows the window's width.
    add("actZoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn, [this] {
        m_autoFit = false;
        m_canvas->setZoom(m_canvas->zoom() * 1.25);
    });
    add("actZoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] {
        m_autoFit = false;
        m_canvas->setZoom(m_canvas->zoom() / 1.25);
    });
    add("actZoom100", QStringLiteral("100%"), QKeySequence(), [this] {
        m_autoFit = false;
        m_canvas->setZoom(1);
    });
    // Turns following the window back on and fits at once, without waiting for a resize.
    add("actZoomFit", QStringLiteral("适合宽度"), QKeySequence(), [this] {
        m_autoFit = true;
        fitWidth();
    });
    // Starts from the document's setting, so the box and the snapping agree from the first
    // gesture.
    auto *snap = new QCheckBox(QStringLiteral("网格对齐"), bar);
    snap->setObjectName(QStringLiteral("cbSnap"));
    snap->setChecked(m_doc->snapToGrid());
    connect(snap, &QCheckBox::toggled, this, [this](bool on) { m_doc->setSnapToGrid(on); });
    bar->addWidget(snap);
    // The 0.5 to 50 mm range is the same as the clamp in setGridSize. The canvas is repainted so
    // the new grid shows immediately.
    auto *grid = new QDoubleSpinBox(bar);
    grid->setObjectName(QStringLiteral("edGrid"));
    grid->setRange(0.5, 50);
    grid->setDecimals(1);
    grid->setSuffix(QStringLiteral(" mm"));
    grid->setValue(m_doc->gridSize());
    connect(grid, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        m_doc->setGridSize(mm);
        m_canvas->update();
    });
    bar->addWidget(grid);
    bar->addSeparator();

    add("actPage", QStringLiteral("页面设置"), QKeySequence(), [this] { editPage(); });
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("栏目"));
    bandButton->setObjectName(QStringLiteral("tbAddBand"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandButton);
    // Each band kind is added 20 mm high. The document decides where the new band goes.
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                          BandKind::PageFooter, BandKind::Summary}) {
        QAction *act = bandMenu->addAction(QStringLiteral("添加") + bandKindName(kind) + QStringLiteral("栏"));
        connect(act, &QAction::triggered, this, [this, kind] { m_doc->addBand(kind, 20); });
    }
    bandMenu->addSeparator();
    QAction *removeBand = bandMenu->addAction(QStringLiteral("删除当前栏"));
    removeBand->setObjectName(QStringLiteral("actRemoveBand"));
    // Acts on the document's current band, which follows the selection.
    connect(removeBand, &QAction::triggered, this, [this] { m_doc->removeBand(m_doc->currentBand()); });
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    bar->addSeparator();
    add("actPreview", QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { preview(); });
    add("actClose", QStringLiteral("关闭"), QKeySequence(), [this] { close(); });

    // The palette: one tool at a time; after an object is placed the arrow is back.
    palette->setOrientation(Qt::Horizontal);
    palette->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *group = new QActionGroup(this);
    const struct
    {
        const char *name;
        const char *text;
        // ObjectKind values are stored as int so that -1 can mean "no object tool"; the lambda
        // below casts them back.
        int kind; // -1: select
    } tools[] = {{"toolSelect", "选择", -1},
                 {"toolText", "文本", int(ObjectKind::Text)},
                 {"toolRichText", "富文本", int(ObjectKind::RichText)},
                 {"toolPicture", "图片", int(ObjectKind::Picture)},
                 {"toolLine", "线条", int(ObjectKind::Line)},
                 {"toolRectangle", "矩形", int(ObjectKind::Rectangle)},
                 {"toolChart", "图表", int(ObjectKind::Chart)}};
    for (const auto &t : tools) {
        QAction *act = palette->addAction(QString::fromUtf8(t.text));
        act->setObjectName(QLatin1String(t.name));
        act->setCheckable(true);
        group->addAction(act);
        m_toolActions << act;
        const int kind = t.kind;
        connect(act, &QAction::triggered, this, [this, kind] {
            // A negative kind clears the tool back to selection; any other value becomes that
            // ObjectKind.
            m_canvas->setTool(kind < 0 ? std::nullopt : std::optional<ObjectKind>(ObjectKind(kind)));
        });
    }
    m_toolActions.constFirst()->setChecked(true);
}

// Fills the field list from m_hooks.fields. Each item's column 0 keeps the field kind as an int in
// Qt::UserRole, where both the drag payload and the double-click handler read it.
QWidget *DesignerWindow::buildFieldList()
{
    auto *tree = new FieldTree(this);
    m_fields = tree;
    tree->setObjectName(QStringLiteral("tvFields"));
    tree->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("说明")});
    tree->setRootIsDecorated(false);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setToolTip(QStringLiteral("拖到页面上放置字段，或双击加入选中的对象"));
    for (const DesignerField &f : std::as_const(m_hooks.fields)) {
        auto *item = new QTreeWidgetItem(tree, {f.name, f.description});
        item->setData(0, Qt::UserRole, int(f.kind));
        item->setToolTip(1, f.description);
    }
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Rebuilds the DesignerField from the item's two text columns and its stored kind, then
    // inserts it as a double-click insert.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        insertField({item->text(0), item->text(1), DesignerField::Kind(item->data(0, Qt::UserRole).toInt())});
    });
    return tree;
}

// With a selection, the field is written into the first selected object as one undo step. A Text
// object gets "[name]" appended, for example "Total " becoming "Total [Qty]". A Chart that already
// has a column gets the field as its value column. Anything else gets it as its data column.
// Without a selection a new object is placed at the band's top-left corner.
void DesignerWindow::insertField(const DesignerField &field)
{
    const QList<ObjectRef> sel = m_doc->selection();
    if (!sel.isEmpty()) {
        ReportObject o = *m_doc->object(sel.constFirst());
        if (o.kind == ObjectKind::Text)
            o.text += QLatin1Char('[') + field.name + QLatin1Char(']');
        else if (o.kind == ObjectKind::Chart && !o.column.isEmpty())
            o.valueColumn = field.name;
        else
            o.column = field.name;
        m_doc->replaceObject(sel.constFirst(), o);
        return;
    }
    int band = m_doc->currentBand();
    if (band < 0) {
        // With no current band, the loop keeps overwriting band, so the last MasterData band is
        // chosen.
        for (int b = 0; b < m_doc->tpl().bands.size(); ++b)
            if (m_doc->tpl().bands.at(b).kind == BandKind::MasterData)
                band = b;
    }
    // A template without any MasterData band gets a new 20 mm one, so there is always a band to
    // hold the field.
    if (band < 0)
        band = m_doc->addBand(BandKind::MasterData, 20);
    // Picture fields become Picture objects and Memo fields become RichText objects; every other
    // field kind becomes a Text object.
    const ObjectKind kind = field.kind == DesignerField::Picture ? ObjectKind::Picture
                            : field.kind == DesignerField::Memo  ? ObjectKind::RichText
                                                                 : ObjectKind::Text;
    m_doc->addObject(band, DesignerCanvas::newObject(kind, {0, 0}, field.name));
}

// Builds every property row once. refreshProperties then shows only the rows that fit the
// selection, so each widget keeps a fixed place in the form.
QWidget *DesignerWindow::buildProperties()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("pnlProperties"));
    auto *outer = new QVBoxLayout(page);
    m_form = new QFormLayout;
    outer->addLayout(m_form);
    outer->addStretch(1);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_kindLabel = new QLabel(page);
    m_kindLabel->setObjectName(QStringLiteral("lbKind"));
    m_form->addRow(QStringLiteral("对象"), m_kindLabel);
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("edName"));
    m_form->addRow(QStringLiteral("名称"), m_name);
    m_x = lengthBox(page, QStringLiteral("edLeft"));
    m_y = lengthBox(page, QStringLiteral("edTop"));
    m_w = lengthBox(page, QStringLiteral("edWidth"));
    m_h = lengthBox(page, QStringLiteral("edHeight"));
    m_form->addRow(QStringLiteral("左"), m_x);
    m_form->addRow(QStringLiteral("上"), m_y);
    m_form->addRow(QStringLiteral("宽"), m_w);
    m_form->addRow(QStringLiteral("高"), m_h);
    m_text = new QPlainTextEdit(page);
    m_text->setObjectName(QStringLiteral("edText"));
    m_text->setToolTip(QStringLiteral("[字段名] 插入字段；[PAGE#] 页码，[TOTALPAGES] 总页数，[DATE] 日期，[TIME] 时间"));
    m_text->setFixedHeight(70);
    m_form->addRow(QStringLiteral("文本"), m_text);
    m_column = new QComboBox(page);
    m_column->setObjectName(QStringLiteral("cbColumn"));
    m_valueColumn = new QComboBox(page);
    m_valueColumn->setObjectName(QStringLiteral("cbValueColumn"));
    // Both column combos are editable and start with an empty entry, so "no field" can be chosen
    // and names outside the list can be typed.
    for (QComboBox *c : {m_column, m_valueColumn}) {
        c->setEditable(true);
        c->addItem(QString());
        for (const DesignerField &f : std::as_const(m_hooks.fields))
            c->addItem(f.name);
    }
    m_form->addRow(QStringLiteral("数据字段"), m_column);
    m_fontFamily = new QFontComboBox(page);
    m_fontFamily->setObjectName(QStringLiteral("cbFont"));
    m_fontFamily->setEditable(true);
    m_fontFamily->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontFamily->setMinimumContentsLength(6);
    m_form->addRow(QStringLiteral("字体"), m_fontFamily);
    m_fontSize = new QDoubleSpinBox(page);
    m_fontSize->setObjectName(QStringLiteral("edFontSize"));
    m_fontSize->setRange(TemplateFile::kMinFontPt, 200);
    m_fontSize->setDecimals(1);
    m_fontSize->setSuffix(QStringLiteral(" 磅"));
    // Like lengthBox, this waits for a finished entry instead of applying each typed digit.
    m_fontSize->setKeyboardTracking(false);
    m_form->addRow(QStringLiteral("字号"), m_fontSize);
    auto *styles = new QWidget(page);
    // The three style boxes share one row widget. refreshProperties hides that row through
    // m_bold->parentWidget().
    auto *styleRow = new QHBoxLayout(styles);
    styleRow->setContentsMargins(0, 0, 0, 0);
    m_bold = new QCheckBox(QStringLiteral("粗体"), styles);
    m_bold->setObjectName(QStringLiteral("cbBold"));
    m_italic = new QCheckBox(QStringLiteral("斜体"), styles);
    m_italic->setObjectName(QStringLiteral("cbItalic"));
    m_underline = new QCheckBox(QStringLiteral("下划线"), styles);
    m_underline->setObjectName(QStringLiteral("cbUnderline"));
    for (QCheckBox *c : {m_bold, m_italic, m_underline})
        styleRow->addWidget(c);
    m_form->addRow(QStringLiteral("字形"), styles);
    m_hAlign = new QComboBox(page);
    m_hAlign->setObjectName(QStringLiteral("cbHAlign"));
    // The item order must match the h[] and v[] tables in applyProperties and the index choice in
    // refreshProperties.
    m_hAlign->addItems({QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右"), QStringLiteral("两端")});
    m_vAlign = new QComboBox(page);
    m_vAlign->setObjectName(QStringLiteral("cbVAlign"));
    m_vAlign->addItems({QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")});
    m_form->addRow(QStringLiteral("水平对齐"), m_hAlign);
    m_form->addRow(QStringLiteral("垂直对齐"), m_vAlign);
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), page);
    m_wrap->setObjectName(QStringLiteral("cbWrap"));
    m_grow = new QCheckBox(QStringLiteral("随内容伸展"), page);
    m_grow->setObjectName(QStringLiteral("cbGrow"));
    m_form->addRow(QString(), m_wrap);
    m_form->addRow(QString(), m_grow);
    m_format = new QLineEdit(page);
    m_format->setObjectName(QStringLiteral("edFormat"));
    m_format->setPlaceholderText(QStringLiteral("如 date:yyyy-MM-dd"));
    m_form->addRow(QStringLiteral("显示格式"), m_format);
    m_frame = new QCheckBox(QStringLiteral("显示边框"), page);
    m_frame->setObjectName(QStringLiteral("cbFrame"));
    m_form->addRow(QString(), m_frame);
    // Frame width is capped at 20 mm and uses finer steps than other lengths: two decimals, 0.1
    // per step.
    m_frameWidth = lengthBox(page, QStringLiteral("edFrameWidth"), 20);
    m_frameWidth->setDecimals(2);
    m_frameWidth->setSingleStep(0.1);
    m_form->addRow(QStringLiteral("线宽"), m_frameWidth);
    m_fit = new QComboBox(page);
    m_fit->setObjectName(QStringLiteral("cbFit"));
    // Item indices are cast straight to PictureFit (0 to 2) and ChartKind (0 to 1), so their order
    // must follow the enums.
    m_fit->addItems({QStringLiteral("保持比例"), QStringLiteral("拉伸"), QStringLiteral("原始大小居中")});
    m_form->addRow(QStringLiteral("图片缩放"), m_fit);
    m_pictureButtons = new QWidget(page);
    auto *pictureRow = new QHBoxLayout(m_pictureButtons);
    pictureRow->setContentsMargins(0, 0, 0, 0);
    auto *loadPicture = new QPushButton(QStringLiteral("载入图片..."), m_pictureButtons);
    loadPicture->setObjectName(QStringLiteral("sbLoadPicture"));
    auto *clearPicture = new QPushButton(QStringLiteral("清除"), m_pictureButtons);
    pictureRow->addWidget(loadPicture);
    pictureRow->addWidget(clearPicture);
    m_form->addRow(QStringLiteral("固定图片"), m_pictureButtons);
    m_chartKind = new QComboBox(page);
    m_chartKind->setObjectName(QStringLiteral("cbChartKind"));
    m_chartKind->addItems({QStringLiteral("柱形图"), QStringLiteral("饼图")});
    m_form->addRow(QStringLiteral("图表类型"), m_chartKind);
    m_form->addRow(QStringLiteral("数值字段"), m_valueColumn);
    m_chartTitle = new QLineEdit(page);
    m_chartTitle->setObjectName(QStringLiteral("edChartTitle"));
    m_form->addRow(QStringLiteral("图表标题"), m_chartTitle);
    m_bandHeight = lengthBox(page, QStringLiteral("edBandHeight"));
    m_form->addRow(QStringLiteral("栏高"), m_bandHeight);

    // Discrete changes pass an empty key, so each one is its own undo step. m_refreshing keeps
    // refreshProperties' own setValue calls from writing back into the document.
    auto apply = [this] {
        if (!m_refreshing)
            applyProperties({});
    };
    // Typing goes into the template at once (so a save never misses it); the keystrokes of one
    // field make one undo step.
    auto typed = [this](const char *field) {
        return [this, field] {
            if (!m_refreshing)
                applyProperties(QLatin1String(field));
        };
    };
    // Keyboard tracking is off on these boxes, so valueChanged fires on a finished entry or an
    // arrow step, not on each digit.
    for (QDoubleSpinBox *b : {m_x, m_y, m_w, m_h, m_fontSize, m_frameWidth})
        connect(b, &QDoubleSpinBox::valueChanged, this, apply);
    // textEdited fires only for user input, not for setText. QPlainTextEdit has only textChanged,
    // so for m_text the m_refreshing guard does that job.
    connect(m_name, &QLineEdit::textEdited, this, typed("name"));
    connect(m_format, &QLineEdit::textEdited, this, typed("format"));
    connect(m_chartTitle, &QLineEdit::textEdited, this, typed("title"));
    for (QCheckBox *c : {m_bold, m_italic, m_underline, m_wrap, m_grow, m_frame})
        connect(c, &QCheckBox::toggled, this, apply);
    for (QComboBox *c : {m_hAlign, m_vAlign, m_fit, m_chartKind})
        connect(c, &QComboBox::currentIndexChanged, this, apply);
    for (QComboBox *c : {m_column, m_valueColumn})
        connect(c, &QComboBox::currentTextChanged, this, apply);
    connect(m_fontFamily, &QFontComboBox::currentTextChanged, this, apply);
    connect(m_text, &QPlainTextEdit::textChanged, this, typed("text"));
    // Writes the height of the current band directly, as a step of its own.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        if (!m_refreshing)
            m_doc->setBandHeight(m_doc->currentBand(), mm);
    });
    // Needs both a selection and a choosePicture hook. Empty bytes are taken as a cancelled
    // choice. The data column is cleared so the fixed picture is what the object shows.
    connect(loadPicture, &QPushButton::clicked, this, [this] {
        const QList<ObjectRef> sel = m_doc->selection();
        if (sel.isEmpty() || !m_hooks.choosePicture)
            return;
        const QByteArray bytes = m_hooks.choosePicture();
        if (bytes.isEmpty())
            return;
        ReportObject o = *m_doc->object(sel.constFirst());
        o.picture = bytes;
        o.column.clear();
        m_doc->replaceObject(sel.constFirst(), o);
    });
    // Clears only the fixed picture; any data column on the object is left as it is.
    connect(clearPicture, &QPushButton::clicked, this, [this] {
        const QList<ObjectRef> sel = m_doc->selection();
        if (sel.isEmpty())
            return;
        ReportObject o = *m_doc->object(sel.constFirst());
        o.picture.clear();
        m_doc->replaceObject(sel.constFirst(), o);
    });
    return page;
}

// Fills the panel from the first selected object, or from the current band when nothing is
// selected, or else hides all rows. m_refreshing stays true throughout, so the signal handlers
// built in buildProperties ignore the changes made here.
void DesignerWindow::refreshProperties()
{
    m_refreshing = true;
    const QList<ObjectRef> sel = m_doc->selection();
    const ReportObject *o = sel.isEmpty() ? nullptr : m_doc->object(sel.constFirst());
    const ObjectKind kind = o ? o->kind : ObjectKind::Text;
    const bool text = o && kind == ObjectKind::Text;
    const bool columned = o && (kind == ObjectKind::RichText || kind == ObjectKind::Picture || kind == ObjectKind::Chart);
    const bool chart = o && kind == ObjectKind::Chart;
    const bool band = !o && m_doc->currentBand() >= 0;
    auto show = [this](QWidget *w, bool on) { m_form->setRowVisible(w, on); };
    show(m_kindLabel, o || band);
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_x, m_y, m_w, m_h, m_frameWidth})
        show(w, o);
    // Line objects hide the frame checkbox but still show the frame width row, which is in the
    // list just above.
    show(m_frame, o && kind != ObjectKind::Line);
    for (QWidget *w : std::initializer_list<QWidget *>{m_text, m_fontFamily, m_fontSize, m_bold->parentWidget(),
                                                      m_hAlign, m_vAlign, m_wrap, m_grow, m_format})
        show(w, text);
    show(m_column, columned);
    show(m_fit, o && kind == ObjectKind::Picture);
    show(m_pictureButtons, o && kind == ObjectKind::Picture);
    for (QWidget *w : std::initializer_list<QWidget *>{m_chartKind, m_valueColumn, m_chartTitle})
        show(w, chart);
    show(m_bandHeight, band);
    if (o) {
        // With several objects selected, the label adds the count, but the fields below show only
        // the first object.
        m_kindLabel->setText(objectKindName(kind) +
                             (sel.size() > 1 ? QStringLiteral("（共选中 %1 个）").arg(sel.size()) : QString()));
        // Each text is compared before being set, because the edit's own keystroke returns here
        // through changed. An unconditional setText would move the cursor while the user types.
        if (m_name->text() != o->name)
            m_name->setText(o->name);
        m_x->setValue(o->rect.x());
        m_y->setValue(o->rect.y());
        m_w->setValue(o->rect.width());
        m_h->setValue(o->rect.height());
        if (m_text->toPlainText() != o->text)
            m_text->setPlainText(o->text);
        m_column->setCurrentText(o->column);
        m_valueColumn->setCurrentText(o->valueColumn);
        m_fontFamily->setCurrentText(o->font.family);
        m_fontSize->setValue(o->font.pointSize);
        m_bold->setChecked(o->font.bold);
        m_italic->setChecked(o->font.italic);
        m_underline->setChecked(o->font.underline);
        // The flag tests run in order: centre, right, justify, then left by default. For example,
        // AlignRight|AlignVCenter gives horizontal index 2 and vertical index 1.
        const Qt::Alignment h = o->alignment & Qt::AlignHorizontal_Mask;
        m_hAlign->setCurrentIndex(h & Qt::AlignHCenter ? 1 : h & Qt::AlignRight ? 2 : h & Qt::AlignJustify ? 3 : 0);
        const Qt::Alignment v = o->alignment & Qt::AlignVertical_Mask;
        m_vAlign->setCurrentIndex(v & Qt::AlignVCenter ? 1 : v & Qt::AlignBottom ? 2 : 0);
        m_wrap->setChecked(o->wordWrap);
        m_grow->setChecked(o->growToFit);
        if (m_format->text() != o->format.toString())
            m_format->setText(o->format.toString());
        m_frame->setChecked(o->frame.visible);
        m_frameWidth->setValue(o->frame.width);
        m_fit->setCurrentIndex(int(o->fit));
        m_chartKind->setCurrentIndex(int(o->chartKind));
        if (m_chartTitle->text() != o->chartTitle)
            m_chartTitle->setText(o->chartTitle);
    } else if (band) {
        // In band mode currentBand is known to be at least 0, so at() is in range.
        const Band &b = m_doc->tpl().bands.at(m_doc->currentBand());
        m_kindLabel->setText(bandKindName(b.kind));
        m_bandHeight->setValue(b.height);
    }
    m_refreshing = false;
}

// Copies the first selected object, overwrites it from the widgets that apply to its kind, and
// stores it with one replaceObject call. A non-empty field gives the merge key for grouping
// keystrokes into one undo step.
void DesignerWindow::applyProperties(const QString &field)
{
    const QList<ObjectRef> sel = m_doc->selection();
    if (sel.isEmpty())
        return;
    ReportObject o = *m_doc->object(sel.constFirst());
    const QString name = m_name->text().trimmed();
    // Code finds objects by name: a name another object has is not taken.
    const ReportObject *other = name.isEmpty() ? nullptr : m_doc->tpl().findObject(name);
    if (!other || other == m_doc->object(sel.constFirst()))
        o.name = name;
    // All four boxes are read together, so a change in any one of them rewrites the whole rect.
    o.rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    o.frame.visible = m_frame->isChecked();
    o.frame.width = m_frameWidth->value();
    if (o.kind == ObjectKind::Text) {
        o.text = m_text->toPlainText();
        o.font.family = m_fontFamily->currentText();
        o.font.pointSize = m_fontSize->value();
        o.font.bold = m_bold->isChecked();
        o.font.italic = m_italic->isChecked();
        o.font.underline = m_underline->isChecked();
        const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
        // qBound keeps an index of -1 (no current item) or a stray value inside the tables.
        o.alignment = h[qBound(0, m_hAlign->currentIndex(), 3)] | v[qBound(0, m_vAlign->currentIndex(), 2)];
        o.wordWrap = m_wrap->isChecked();
        o.growToFit = m_grow->isChecked();
        o.format = DisplayFormat::fromString(m_format->text().trimmed());
    } else if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Rectangle) {
        o.column = m_column->currentText().trimmed();
        if (o.kind == ObjectKind::Picture)
            o.fit = PictureFit(qBound(0, m_fit->currentIndex(), 2));
        if (o.kind == ObjectKind::Chart) {
            o.chartKind = ChartKind(qBound(0, m_chartKind->currentIndex(), 1));
            o.valueColumn = m_valueColumn->currentText().trimmed();
            o.chartTitle = m_chartTitle->text();
        }
    }
    // The band and index in the key mean that typing into the same field of another object starts
    // a new undo step.
    const ObjectRef ref = sel.constFirst();
    m_doc->replaceObject(ref, o,
                         field.isEmpty() ? QString()
                                         : QStringLiteral("%1:%2:%3").arg(field).arg(ref.band).arg(ref.index));
}

// Edits a copy of the page in a modal dialog. A cancel returns before anything is written, and an
// accepted setup reaches the document in a single setPage.
void DesignerWindow::editPage()
{
    PageSetup page = m_doc->tpl().page;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(&dialog);
    auto *paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("cbPaper"));
    for (const auto &p : Papers)
        paper->addItem(QString::fromUtf8(p.name), int(p.paper));
    // If the template's paper has no entry, findData returns -1 and the combo shows no selection.
    paper->setCurrentIndex(paper->findData(int(page.paper)));
    auto *width = lengthBox(&dialog, QStringLiteral("edPaperWidth"), 2000);
    auto *height = lengthBox(&dialog, QStringLiteral("edPaperHeight"), 2000);
    width->setValue(page.customSize.width());
    height->setValue(page.customSize.height());
    auto *orientation = new QComboBox(&dialog);
    orientation->setObjectName(QStringLiteral("cbOrientation"));
    orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    orientation->setCurrentIndex(page.orientation == Orientation::Landscape ? 1 : 0);
    QDoubleSpinBox *margins[4];
    const char *marginNames[4] = {"左边距", "上边距", "右边距", "下边距"};
    const double values[4] = {page.margins.left, page.margins.top, page.margins.right, page.margins.bottom};
    form->addRow(QStringLiteral("纸张"), paper);
    form->addRow(QStringLiteral("宽度"), width);
    form->addRow(QStringLiteral("高度"), height);
    form->addRow(QStringLiteral("方向"), orientation);
    for (int i = 0; i < 4; ++i) {
        margins[i] = lengthBox(&dialog, QStringLiteral("edMargin%1").arg(i), 200);
        margins[i]->setValue(values[i]);
        form->addRow(QString::fromUtf8(marginNames[i]), margins[i]);
    }
    // Width and height are editable only for Custom paper. The lambda captures the widget pointers
    // by value, so it stays valid for as long as the dialog runs.
    auto custom = [=] {
        const bool on = PaperSize(paper->currentData().toInt()) == PaperSize::Custom;
        width->setEnabled(on);
        height->setEnabled(on);
    };
    custom();
    connect(paper, &QComboBox::currentIndexChanged, &dialog, custom);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    page.paper = PaperSize(paper->currentData().toInt());
    // The custom size is always taken from the boxes, even for a named paper, and each side is
    // floored at 10 mm.
    page.customSize = QSizeF(std::max(width->value(), 10.0), std::max(height->value(), 10.0));
    page.orientation = orientation->currentIndex() == 1 ? Orientation::Landscape : Orientation::Portrait;
    page.margins = {margins[0]->value(), margins[1]->value(), margins[2]->value(), margins[3]->value()};
    // Margins that leave no body are refused rather than saved into an unprintable template.
    const QSizeF sheet = page.sheetSize();
    // The printable body must be more than 10 mm each way. For example, on a 210 mm wide sheet,
    // left and right margins of 100 mm each sum to 200, which is not below 200, so the setup is
    // refused.
    if (page.margins.left + page.margins.right >= sheet.width() - 10 ||
        page.margins.top + page.margins.bottom >= sheet.height() - 10) {
        if (m_hooks.showError)
            m_hooks.showError(QStringLiteral("页边距过大，页面上没有可打印的区域！"));
        return;
    }
    m_doc->setPage(page);
}

// reset leaves the document unmodified, so the flag is set afterwards. The canvas and the palette
// both go back to the select tool.
void DesignerWindow::setTemplate(const ReportTemplate &tpl, const QString &path, bool modified)
{
    m_doc->reset(tpl, path);
    m_doc->setModified(modified);
    m_canvas->setTool(std::nullopt);
    if (!m_toolActions.isEmpty())
        m_toolActions.constFirst()->setChecked(true);
    updateTitle();
}

void DesignerWindow::updateTitle()
{
    // Shows only the file name, or a placeholder for an unsaved template, plus " *" while
    // modified.
    const QString name = m_doc->path().isEmpty() ? QStringLiteral("未命名") : QFileInfo(m_doc->path()).fileName();
    setWindowTitle(QStringLiteral("报表模板设计 - ") + name + (m_doc->isModified() ? QStringLiteral(" *") : QString()));
}

void DesignerWindow::newTemplate()
{
    setTemplate(blankTemplate(), {});
}

// Returns true only when a template was loaded. A missing hook or an empty path counts as
// cancelled. A ReportError leaves the current template untouched because setTemplate is never
// reached.
bool DesignerWindow::openTemplate()
{
    if (!m_hooks.chooseOpenFile)
        return false;
    const QString path = m_hooks.chooseOpenFile(m_hooks.folder);
    if (path.isEmpty())
        return false;
    try {
        setTemplate(TemplateFile::load(path), path);
        return true;
    } catch (const ReportError &e) {
        if (m_hooks.showError)
            m_hooks.showError(QStringLiteral("调入报表模板失败！\r\r") + path + QStringLiteral("\r\r") + e.message());
        return false;
    }
}

// The path and the unmodified state change only after a successful save. On failure, the document
// keeps its old path and its modified mark.
bool DesignerWindow::writeTo(const QString &path)
{
    try {
        TemplateFile::save(m_doc->tpl(), path);
    } catch (const ReportError &e) {
        if (m_hooks.showError)
            m_hooks.showError(QStringLiteral("保存报表模板失败！\r\r") + path + QStringLiteral("\r\r") + e.message());
        return false;
    }
    m_doc->setPath(path);
    m_doc->setModified(false);
    updateTitle();
    return true;
}

bool DesignerWindow::save()
{
    // A template that has never been saved has no path, so it goes through the file chooser.
    return m_doc->path().isEmpty() ? saveAs() : writeTo(m_doc->path());
}

bool DesignerWindow::saveAs()
{
    if (!m_hooks.chooseSaveFile)
        return false;
    // Suggests the hook's folder plus a default file name for a new template, or the current path
    // otherwise.
    const QString suggested = m_doc->path().isEmpty()
                                  ? QDir(m_hooks.folder).filePath(QStringLiteral("新模板.frf"))
                                  : m_doc->path();
    QString path = m_hooks.chooseSaveFile(suggested);
    if (path.isEmpty())
        return false;
    // The default suffix is added only when there is none: "monthly" becomes "monthly.frf", while
    // "monthly.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".frf");
    return writeTo(path);
}

void DesignerWindow::preview()
{
    // The title passed along is the file's base name, which is empty for a template that has never
    // been saved.
    if (m_hooks.preview)
        m_hooks.preview(m_doc->tpl(), QFileInfo(m_doc->path()).completeBaseName());
}

// Returns true when the caller may go on. Without changes, or without an askSave hook, it goes on.
// An answer of 1 saves and returns that save's result, 0 discards, and any other answer cancels.
bool DesignerWindow::maybeSave()
{
    if (!m_doc->isModified() || !m_hooks.askSave)
        return true;
    switch (m_hooks.askSave(QStringLiteral("报表模板已经修改，您要保存吗？"))) {
    case 1: return save();
    case 0: return true;
    default: return false;
    }
}

void DesignerWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred by a zero timer so the layout has given the viewport its real width before fitting.
    if (m_autoFit)
        QTimer::singleShot(0, this, [this] { fitWidth(); });
}

bool DesignerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The page follows the room it has, once the view has its new size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_autoFit)
        QTimer::singleShot(0, this, [this] { fitWidth(); });
    return QDialog::eventFilter(watched, event);
}

void DesignerWindow::fitWidth()
{
    // Dividing by the current zoom gives the page width at zoom 1. For example, 1000 pixels at
    // zoom 1.25 gives 800.
    const double natural = m_canvas->sizeHint().width() / m_canvas->zoom();
    const int room = m_scroll->viewport()->width() - 4;
    // Nothing happens when the canvas has no width or the viewport is 100 pixels or less, so a
    // collapsed view does not shrink the page to nothing.
    if (natural <= 0 || room <= 100)
        return;
    // The zoom is capped at 2. For example, 600 pixels of room for an 800-pixel page gives 0.75.
    // If the current zoom is 0.76, the difference of 0.01 is under 2% of 0.76 (0.0152), so the
    // zoom is left as it is.
    const double zoom = std::min(2.0, room / natural);
    // Small changes are left alone, so a scroll bar coming and going cannot make it swing.
    if (std::abs(zoom - m_canvas->zoom()) > 0.02 * m_canvas->zoom())
        m_canvas->setZoom(zoom);
}

void DesignerWindow::closeEvent(QCloseEvent *event)
{
    // reject() asks about unsaved changes once and hides the window when it may go.
    event->ignore();
    reject();
}

// Esc, the close button and the Close action all end up here, so the save question is asked in one
// place.
void DesignerWindow::reject()
{
    if (maybeSave())
        QDialog::reject();
}

} // namespace report
