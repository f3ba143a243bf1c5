/*
 * Searches examinations and shows the results. A criteria group and a button column sit on top,
 * and a splitter below holds the result grid and either a thumbnail strip or a tab widget with the
 * strip and two report texts. A search turns the criteria into a SearchStatement through
 * SearchQuery and opens it in SearchResultModel. The model's opened and closed signals reset the
 * grid title and the shown row, and each change of current row loads that row's record, its
 * folder's .jpg files into ThumbStripModel and, in report mode, its texts. Hovering a thumbnail
 * shows an enlarged preview panel that floats over the dialog; an event filter on three widgets
 * shows and hides it. Exports and picture saving ask through the askSaveFileName and askText
 * function members, which the constructor sets to Qt dialogs, and showEvent reloads the pick lists
 * each time the screen appears.
 */
#include "common/UQryPatientInfo.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "common/ReportText.h"
#include "common/ReportTextIndex.h"
#include "common/SearchResultModel.h"
#include "common/imaging/FittedImageView.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbDelegate.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/system/Folders.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Common first part of every search failure message; sbSearchClick appends a hint that depends on
// whether a number was typed.
const QString SearchFailed = QStringLiteral("查询数据时遇到错误，查询失败！");
// Base title of gbResult: resultOpened appends the row count to it and resultClosed puts it back
// alone.
const QString ResultCaption = QStringLiteral("检索结果(&R)");
// Size of the floating preview panel, and the box each previewed picture is decoded into and
// fitted to.
constexpr QSize PreviewSize{800, 600};

QFont screenFont()
{
    // Set on the dialog and also used for the font metrics behind the column widths, so the
    // measured widths match the text the children draw.
    return QFont(QStringLiteral("宋体"), 9);
}

QComboBox *editableList(QWidget *parent, const char *name)
{
    // Editable, but NoInsert keeps typed criteria out of the pick list; a minimum of four
    // characters keeps long dictionary items from widening the criteria grid.
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(4);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, a button that takes focus does not become the dialog's default, so
    // Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

// Files whose name ends in .jpg (any case), hidden ones included, by name without case.
QStringList jpegFiles(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Name | QDir::IgnoreCase);
    // Only the exact suffix counts, so names such as x.jpeg or x.jpg.bak are left out.
    for (const QFileInfo &info : files)
        if (info.fileName().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            paths << info.absoluteFilePath();
    return paths;
}

} // namespace

TFrmQryPatientInfo::TFrmQryPatientInfo(sql::Database &db, SearchScreenOptions options,
                                       QWidget *parent)
    : QDialog(parent), m_db(db), m_options(std::move(options)),
      m_result(new SearchResultModel(this)), m_thumbs(new ThumbStripModel(this))
{
    setObjectName(QStringLiteral("FrmQryPatientInfo"));
    setWindowTitle(m_options.caption);
    setFont(screenFont());
    resize(1024, 721);
    // The model runs its queries through this database; it is set before any search can open.
    m_result->setDatabase(&m_db);

    // Replaceable hook that returns the chosen path, or an empty string on cancel; every caller
    // treats empty as cancel.
    askSaveFileName = [this](const QString &title, const QString &filter, const QString &name) {
        QFileDialog dialog(
            this, title,
            sys::WritableStartFolder(QDir::currentPath(), QStandardPaths::DocumentsLocation),
            filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Overwriting is asked by the screen itself, with its own question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(name);
        // Takes the default suffix from the filter: for "Excel工作表 (*.xls)" the part after "*." is
        // "xls)", and the part before ')' is "xls", so a typed name without an extension gets
        // .xls.
        const QString suffix = filter.section(QLatin1String("*."), 1).section(QLatin1Char(')'), 0, 0);
        dialog.setDefaultSuffix(suffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    // Returns nullopt on cancel, which callers keep apart from an accepted empty text.
    askText = [this](const QString &caption, const QString &prompt,
                     const QString &text) -> std::optional<QString> {
        QInputDialog dialog(this);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(text);
        dialog.setOkButtonText(QStringLiteral("确定"));
        dialog.setCancelButtonText(QStringLiteral("取消"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto *band = new QWidget(this);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    // Both builders add their widget to band->layout() and cast it to QHBoxLayout, so they rely on
    // bandLayout having been made just above.
    buildCriteria(band);
    buildButtons(band);
    layout->addWidget(band);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    gbResult = new QGroupBox(m_options.resultCaption, splitter);
    gbResult->setObjectName(QStringLiteral("gbResult"));
    auto *resultLayout = new QVBoxLayout(gbResult);
    resultLayout->setContentsMargins(2, 2, 2, 2);
    // Rows are read-only and selected whole; extended selection lets sbSelected act on several
    // rows at once.
    DBG1 = new QTableView(gbResult);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    DBG1->setModel(m_result);
    DBG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBG1->setCursor(Qt::PointingHandCursor);
    DBG1->setAlternatingRowColors(false);
    DBG1->setWordWrap(false);
    DBG1->horizontalHeader()->setSectionsMovable(false);
    DBG1->horizontalHeader()->setHighlightSections(false);
    DBG1->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background: #CCFFCC; border: 1px solid #A0A0A0; padding: 2px; }"));
    DBG1->verticalHeader()->setDefaultSectionSize(20);
    DBG1->verticalHeader()->setFixedWidth(12);
    const QFontMetrics metrics(screenFont());
    const QStringList titles = SearchResultModel::GridTitles();
    const QStringList columns = SearchResultModel::GridColumns();
    // Indexes both lists by title position, so the column list must have at least as many entries
    // as the title list. Known columns get a width from a sample text or a fixed value (for
    // example nldw gets 28 pixels); all others get their title's width plus 24.
    for (int c = 0; c < titles.size(); ++c) {
        const QString column = columns.at(c);
        // Wide enough for the title, a number or a date without measuring every row.
        int width = metrics.horizontalAdvance(titles.at(c)) + 24;
        if (column == QLatin1String("jcbh"))
            width = metrics.horizontalAdvance(QStringLiteral("20240101-000001")) + 16;
        else if (column == QLatin1String("jcsj"))
            width = metrics.horizontalAdvance(QStringLiteral("2024-01-01")) + 16;
        else if (column == QLatin1String("nldw"))
            width = 28;
        else if (column == QLatin1String("xm") || column == QLatin1String("lxdh"))
            width = metrics.horizontalAdvance(QStringLiteral("13800001234")) + 16;
        else if (column == QLatin1String("lxdz") || column == QLatin1String("picdir"))
            width = metrics.horizontalAdvance(QStringLiteral("某市某区某街道某路")) + 16;
        DBG1->setColumnWidth(c, width);
    }
    resultLayout->addWidget(DBG1);
    splitter->addWidget(gbResult);
    // buildLower adds the second pane; the stretch factors 3 and 2 give the grid three fifths of
    // any extra height.
    buildLower(splitter);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    // A child of the dialog outside every layout, so showPreview can place it anywhere with
    // setGeometry and raise it above the other widgets.
    pnlPreView = new QFrame(this);
    pnlPreView->setObjectName(QStringLiteral("pnlPreView"));
    pnlPreView->setFrameShape(QFrame::Box);
    pnlPreView->resize(PreviewSize);
    auto *previewLayout = new QVBoxLayout(pnlPreView);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    imgPreView = new FittedImageView(pnlPreView);
    imgPreView->setObjectName(QStringLiteral("imgPreView"));
    imgPreView->setMouseTracking(true);
    previewLayout->addWidget(imgPreView);
    pnlPreView->hide();
    // Moving the mouse onto the preview or the grid hides the preview; mouse tracking is on so
    // that MouseMove arrives without a button held.
    imgPreView->installEventFilter(this);
    DBG1->viewport()->setMouseTracking(true);
    DBG1->viewport()->installEventFilter(this);

    connect(m_result, &SearchResultModel::opened, this, &TFrmQryPatientInfo::resultOpened);
    connect(m_result, &SearchResultModel::closed, this, &TFrmQryPatientInfo::resultClosed);
    // Connected after setModel, because setModel creates the selection model this connection
    // listens to.
    connect(DBG1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCurrentRow(); });
    // Double-click follows the same path as sbOpenPatient, including its check for a current row.
    connect(DBG1, &QTableView::doubleClicked, this, &TFrmQryPatientInfo::sbOpenPatientClick);
    connect(sbSearch, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbSearchClick);
    connect(sbClearCond, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbClearCondClick);
    connect(sbExportPatient, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbExportPatientClick);
    connect(sbExportList, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbExportListClick);
    connect(sbOpenPatient, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbOpenPatientClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    // sbSelected and sbAll are created together in buildButtons, so checking one covers both.
    if (sbSelected) {
        connect(sbSelected, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbSelectedClick);
        connect(sbAll, &QPushButton::clicked, this, &TFrmQryPatientInfo::sbAllClick);
    }

    // The pickers start on the day the screen is made, so the first search lists that day.
    dtpStartDate->setDate(today());
    dtpEndDate->setDate(today());
}

TFrmQryPatientInfo::~TFrmQryPatientInfo() = default;

void TFrmQryPatientInfo::buildCriteria(QWidget *band)
{
    auto *group = new QGroupBox(QStringLiteral("检索条件(&C)"), band);
    group->setObjectName(QStringLiteral("gbCondition"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    // A caption right-aligned in its column and its field in the next.
    auto field = [group, grid](const QString &text, QWidget *w, int row, int col, int span = 1) {
        auto *l = new QLabel(text, group);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, col);
        grid->addWidget(w, row, col + 1, 1, span);
    };

    EdtJCBH = edit(group, "EdtJCBH");
    EdtXM = edit(group, "EdtXM");
    dtpStartDate = new QDateEdit(group);
    dtpEndDate = new QDateEdit(group);
    dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
    dtpEndDate->setObjectName(QStringLiteral("dtpEndDate"));
    for (QDateEdit *d : {dtpStartDate, dtpEndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Both pickers accept ZeroDate, the date ClearSearchFields sets them to.
        d->setMinimumDate(SearchQuery::ZeroDate());
    }
    cmbXB = new QComboBox(group);
    cmbXB->setObjectName(QStringLiteral("cmbXB"));
    cmbXB->addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("其他")});
    // Index -1 means no sex is chosen; criteria() turns it into an empty string.
    cmbXB->setCurrentIndex(-1);
    cmbXB->setMinimumContentsLength(3);

    // Five label-field pairs a row; the criteria of a row follow the order the user reads them.
    field(QStringLiteral("检查编号："), EdtJCBH, 0, 0);
    field(QStringLiteral("患者姓名："), EdtXM, 0, 2);
    field(QStringLiteral("检查日期从："), dtpStartDate, 0, 4);
    field(QStringLiteral("至："), dtpEndDate, 0, 6);
    field(QStringLiteral("性别："), cmbXB, 0, 8);

    cmbSQKS = editableList(group, "cmbSQKS");
    cmbSQYS = editableList(group, "cmbSQYS");
    cmbJCYS = editableList(group, "cmbJCYS");
    cmbJCXM = editableList(group, "cmbJCXM");
    field(QStringLiteral("申请科室："), cmbSQKS, 1, 0);
    field(QStringLiteral("申请医师："), cmbSQYS, 1, 2);
    field(QStringLiteral("检查医师："), cmbJCYS, 1, 4);
    field(QStringLiteral("检查项目："), cmbJCXM, 1, 6);
    // The optional period buttons fill the last caption and field columns (8 and 9) of row 1, and
    // each one calls PeriodClick with its own period.
    if (m_options.periodButtons) {
        auto *periods = new QHBoxLayout;
        periods->setSpacing(2);
        auto period = [this, group, periods](const char *name, const QString &caption,
                                             const QString &hint, SearchQuery::Period p) {
            auto *b = new QToolButton(group);
            b->setObjectName(QLatin1String(name));
            b->setText(caption);
            b->setToolTip(hint);
            b->setMinimumWidth(26);
            periods->addWidget(b);
            // p is captured by value, so each button keeps its own period after the lambda
            // returns.
            connect(b, &QToolButton::clicked, this, [this, p] { PeriodClick(p); });
            return b;
        };
        sbToday = period("sbToday", QStringLiteral("日"), QStringLiteral("点击查询本日患者"),
                         SearchQuery::Period::Today);
        sbWeek = period("sbWeek", QStringLiteral("周"), QStringLiteral("点击查询本周患者"),
                        SearchQuery::Period::Week);
        sbMonth = period("sbMonth", QStringLiteral("月"), QStringLiteral("点击查询本月患者"),
                         SearchQuery::Period::Month);
        periods->addStretch();
        grid->addLayout(periods, 1, 8, 1, 2);
    }

    cmbLCZD = editableList(group, "cmbLCZD");
    cmbCSSJ = editableList(group, "cmbCSSJ");
    cmbCSYJ = editableList(group, "cmbCSYJ");
    field(QStringLiteral("临床诊断："), cmbLCZD, 2, 0);
    field(QStringLiteral("影像所见："), cmbCSSJ, 2, 2);
    // Span 3 stretches the field across columns 5 to 7.
    field(QStringLiteral("影像诊断："), cmbCSYJ, 2, 4, 3);

    cmbBLZD = editableList(group, "cmbBLZD");
    field(QStringLiteral("病理诊断："), cmbBLZD, 3, 0);
    // Its checked state becomes byAge; the age edits count only when it is ticked.
    cbNL = new QCheckBox(QStringLiteral("患者年龄从："), group);
    cbNL->setObjectName(QStringLiteral("cbNL"));
    cbNL->setToolTip(QStringLiteral(
        "小提示：如果不需要按年龄范围查询，请不要选中前面的复选框，以得到正确结果。"));
    grid->addWidget(cbNL, 3, 2, Qt::AlignRight);
    EdtNL1 = edit(group, "EdtNL1");
    EdtNL2 = edit(group, "EdtNL2");
    const int ageWidth = QFontMetrics(screenFont()).horizontalAdvance(QStringLiteral("0000")) + 12;
    for (QLineEdit *e : {EdtNL1, EdtNL2}) {
        // At most three digits per bound.
        e->setMaxLength(3);
        e->setFixedWidth(ageWidth);
    }
    cmbNLDW = editableList(group, "cmbNLDW");
    cmbNLDW->setMinimumContentsLength(2);
    cmbNLDW->addItems({QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("周"),
                       QStringLiteral("天")});
    // The first unit is the default; ClearSearchFields returns to it.
    cmbNLDW->setCurrentIndex(0);
    auto *ages = new QHBoxLayout;
    ages->setSpacing(3);
    ages->addWidget(EdtNL1);
    ages->addWidget(new QLabel(QStringLiteral("到："), group));
    ages->addWidget(EdtNL2);
    ages->addWidget(cmbNLDW, 1);
    ages->addStretch(2);
    grid->addLayout(ages, 3, 3, 1, 3);

    EdtZZYS = edit(group, "EdtZZYS");
    EdtLXDH = edit(group, "EdtLXDH");
    EdtAddr = edit(group, "EdtAddr");
    cmbFB = editableList(group, "cmbFB");
    field(QStringLiteral("转诊医生："), EdtZZYS, 4, 0);
    field(QStringLiteral("联系电话："), EdtLXDH, 4, 2);
    field(QStringLiteral("家庭住址："), EdtAddr, 4, 4, 3);
    field(QStringLiteral("费别："), cmbFB, 4, 8);
    // Only field columns stretch, so captions keep their natural width.
    for (int col : {1, 3, 5, 7, 9})
        grid->setColumnStretch(col, 1);
    band->layout()->addWidget(group);
    // The cast relies on the constructor having given band a QHBoxLayout.
    static_cast<QHBoxLayout *>(band->layout())->setStretchFactor(group, 1);
}

// Buttons fill a two-column grid; when there is a selection action, its row goes in before Open
// and Exit and pushes them one row down, and a stretch row below keeps the buttons at the top.
void TFrmQryPatientInfo::buildButtons(QWidget *band)
{
    auto *column = new QWidget(band);
    auto *grid = new QGridLayout(column);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setSpacing(4);
    sbSearch = button(column, "sbSearch", QStringLiteral("开始查询(&S)"));
    sbClearCond = button(column, "sbClearCond", QStringLiteral("清空条件(&D)"));
    sbExportPatient = button(column, "sbExportPatient", QStringLiteral("导出患者(&E)"));
    sbExportList = button(column, "sbExportList", QStringLiteral("导出列表(&L)"));
    sbOpenPatient = button(column, "sbOpenPatient", QStringLiteral("打开患者(&O)"));
    sbExit = button(column, "sbExit", QStringLiteral("取消退出(&X)"));
    grid->addWidget(sbSearch, 0, 0);
    grid->addWidget(sbClearCond, 0, 1);
    grid->addWidget(sbExportPatient, 1, 0);
    grid->addWidget(sbExportList, 1, 1);
    int row = 2;
    const SearchSelectionAction &action = m_options.selection;
    if (action.run) {
        // Object names from the options go through toLatin1, so they should be Latin-1 text.
        sbSelected = button(column, action.selectedName.toLatin1().constData(), action.selectedCaption);
        sbAll = button(column, action.allName.toLatin1().constData(), action.allCaption);
        grid->addWidget(sbSelected, row, 0);
        grid->addWidget(sbAll, row, 1);
        ++row;
    }
    grid->addWidget(sbOpenPatient, row, 0);
    grid->addWidget(sbExit, row, 1);
    grid->setRowStretch(row + 1, 1);
    band->layout()->addWidget(column);
}

void TFrmQryPatientInfo::buildLower(QSplitter *splitter)
{
    // Made without a parent; it gets one when added to the splitter or to the images page.
    imgEMV1 = new QListView;
    imgEMV1->setObjectName(QStringLiteral("imgEMV1"));
    imgEMV1->setModel(m_thumbs);
    imgEMV1->setItemDelegate(new ThumbDelegate(2, 4, imgEMV1));
    imgEMV1->setFlow(QListView::LeftToRight);
    imgEMV1->setWrapping(false);
    imgEMV1->setUniformItemSizes(true);
    imgEMV1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    imgEMV1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view selects nothing itself; the selection lives in m_thumbs, where miSaveImgClick reads
    // it.
    imgEMV1->setSelectionMode(QAbstractItemView::NoSelection);
    imgEMV1->setToolTip(QStringLiteral("将鼠标指针移动到某图片上可显示其完整图。"));
    imgEMV1->setMouseTracking(true);
    imgEMV1->viewport()->installEventFilter(this);
    imgEMV1->setMinimumHeight(ThumbStripModel::ThumbSize.height() + 50);
    connect(imgEMV1, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_thumbs->deselectAll();
        m_thumbs->select(index.row());
    });

    // Without the report page the strip alone is the lower pane, and no context menu or text boxes
    // are made; reCSSJ stays null, which later code checks.
    if (!m_options.reportPage) {
        splitter->addWidget(imgEMV1);
        return;
    }
    pgcInfo = new QTabWidget;
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    auto *images = new QWidget;
    auto *imagesLayout = new QVBoxLayout(images);
    imagesLayout->setContentsMargins(0, 0, 0, 0);
    imagesLayout->addWidget(imgEMV1);
    auto *texts = new QSplitter(Qt::Horizontal);
    // Adds a read-only text box in a captioned group to the horizontal splitter and returns the
    // box.
    auto textBox = [texts](const QString &caption, const char *name) {
        auto *group = new QGroupBox(caption, texts);
        auto *l = new QVBoxLayout(group);
        l->setContentsMargins(2, 2, 2, 2);
        auto *box = new QTextEdit(group);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(true);
        l->addWidget(box);
        texts->addWidget(group);
        return box;
    };
    reCSSJ = textBox(m_options.findingsCaption, "reCSSJ");
    reCSYJ = textBox(m_options.diagnosisCaption, "reCSYJ");
    pgcInfo->addTab(images, QStringLiteral("患者图片资料"));
    pgcInfo->addTab(texts, QStringLiteral("检查结果"));
    // Chooses which tab shows first: the results tab when reportPageFirst is set, otherwise the
    // pictures.
    pgcInfo->setCurrentIndex(m_options.reportPageFirst ? 1 : 0);
    splitter->addWidget(pgcInfo);

    popmImg = new QMenu(this);
    miSaveImg = popmImg->addAction(QStringLiteral("图片另存为(&S)"));
    miSaveImg->setObjectName(QStringLiteral("miSaveImg"));
    connect(miSaveImg, &QAction::triggered, this, &TFrmQryPatientInfo::miSaveImgClick);
    imgEMV1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking a picture selects it first, so Save acts on it; right-clicking empty space
    // keeps the earlier selection.
    connect(imgEMV1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = imgEMV1->indexAt(pos);
        if (index.isValid()) {
            m_thumbs->deselectAll();
            m_thumbs->select(index.row());
        }
        popmImg->popup(imgEMV1->viewport()->mapToGlobal(pos));
    });
}

// Shows or hides both selection buttons together; does nothing when the screen has no selection
// action.
void TFrmQryPatientInfo::setSelectionAllowed(bool allowed)
{
    if (sbSelected) {
        sbSelected->setVisible(allowed);
        sbAll->setVisible(allowed);
    }
}

bool TFrmQryPatientInfo::hasResult() const
{
    // True only when a search is open and it found at least one row.
    return m_result->isOpen() && m_result->size() > 0;
}

int TFrmQryPatientInfo::currentRow() const
{
    const QModelIndex current = DBG1->currentIndex();
    // -1 when the grid has no current index.
    return current.isValid() ? current.row() : -1;
}

QString TFrmQryPatientInfo::currentExamNumber() const
{
    const int row = currentRow();
    // Reads the jcbh column of the current row; empty when there is none.
    return row < 0 ? QString() : m_result->gridValue(row, QStringLiteral("jcbh")).toString();
}

SearchCriteria TFrmQryPatientInfo::criteria() const
{
    // Copies the controls as they stand, untrimmed; interpreting them is left to
    // SearchQuery::FromCriteria.
    SearchCriteria c;
    c.jcbh = EdtJCBH->text();
    c.xm = EdtXM->text();
    c.startDate = dtpStartDate->date();
    c.endDate = dtpEndDate->date();
    c.xb = cmbXB->currentIndex() < 0 ? QString() : cmbXB->currentText();
    c.sqks = cmbSQKS->currentText();
    c.sqys = cmbSQYS->currentText();
    c.jcys = cmbJCYS->currentText();
    c.jcxm = cmbJCXM->currentText();
    c.lczd = cmbLCZD->currentText();
    c.cssj = cmbCSSJ->currentText();
    c.csyj = cmbCSYJ->currentText();
    c.blzd = cmbBLZD->currentText();
    c.byAge = cbNL->isChecked();
    c.ageLow = EdtNL1->text();
    c.ageHigh = EdtNL2->text();
    c.ageUnit = cmbNLDW->currentText();
    c.zzys = EdtZZYS->text();
    c.lxdh = EdtLXDH->text();
    c.addr = EdtAddr->text();
    c.fb = cmbFB->currentText();
    return c;
}

// Empties the number, name, sex, the six listed combo texts and the age range, sets both dates to
// ZeroDate, and puts the age unit back to its first item.
void TFrmQryPatientInfo::ClearSearchFields()
{
    EdtJCBH->clear();
    EdtXM->clear();
    dtpStartDate->setDate(SearchQuery::ZeroDate());
    dtpEndDate->setDate(SearchQuery::ZeroDate());
    cmbXB->setCurrentIndex(-1);
    for (QComboBox *box : {cmbSQKS, cmbSQYS, cmbJCYS, cmbJCXM, cmbLCZD, cmbCSYJ})
        box->setEditText(QString());
    cbNL->setChecked(false);
    EdtNL1->clear();
    EdtNL2->clear();
    if (cmbNLDW->count() > 0)
        cmbNLDW->setCurrentIndex(0);
}

// On a database error the model is closed, so the grid shows no earlier result, and the given
// failure text is shown; returns whether the search opened.
bool TFrmQryPatientInfo::openSearch(const SearchStatement &statement, const QString &failure)
{
    try {
        m_result->open(statement);
        return true;
    } catch (const sql::SqlError &) {
        m_result->close();
        ShowInfo(failure);
        return false;
    }
}

void TFrmQryPatientInfo::sbSearchClick()
{
    const SearchCriteria c = criteria();
    int low = 0, high = 0;
    // FromCriteria also reports, through low and high, the age bounds it searched with.
    const SearchStatement statement = SearchQuery::FromCriteria(c, &low, &high);
    // When searching by age without a number, the age edits are rewritten with the bounds actually
    // used, so the user sees the range that was applied.
    if (c.byAge && c.jcbh.trimmed().isEmpty()) {
        EdtNL1->setText(QString::number(low));
        EdtNL2->setText(QString::number(high));
    }
    // A typed number goes into the failure text trimmed, e.g. " 123 " is shown as "123".
    const QString number = c.jcbh.trimmed();
    openSearch(statement,
               number.isEmpty()
                   ? SearchFailed + QStringLiteral("\r\r请您重试或改变查询条件试试！")
                   : SearchFailed + QStringLiteral("\r\r不能找到检查编号为：") + number
                         + QStringLiteral(" 的患者信息！"));
}

void TFrmQryPatientInfo::sbClearCondClick()
{
    ClearSearchFields();
    // Clearing the criteria then lists every examination, not an empty grid.
    openSearch(SearchQuery::AllExaminations(), SearchFailed);
}

void TFrmQryPatientInfo::PeriodClick(SearchQuery::Period period)
{
    ClearSearchFields();
    // Reached only from the period buttons; it clears the criteria, then searches the chosen
    // period counted from today().
    openSearch(SearchQuery::ForPeriod(period, today()), SearchFailed);
}

void TFrmQryPatientInfo::resultOpened()
{
    gbResult->setTitle(ResultCaption + QStringLiteral("   [共") + QString::number(m_result->size())
                       + QStringLiteral("位符合条件的患者]"));
    // Resetting m_shownRow makes showCurrentRow reload even when the new current row has the same
    // index as before, such as row 0 of a new result.
    m_shownRow = -1;
    if (m_result->size() > 0)
        DBG1->setCurrentIndex(m_result->index(0, 0));
    showCurrentRow();
}

void TFrmQryPatientInfo::resultClosed()
{
    gbResult->setTitle(ResultCaption);
    // Forgets the shown row and empties the preview, the strip and the texts, so nothing from the
    // closed result stays visible.
    m_shownRow = -1;
    hidePreview();
    m_thumbs->clear();
    if (reCSSJ) {
        reCSSJ->clear();
        reCSYJ->clear();
    }
}

// An imageFolder callback in the options decides alone; without one, the row's picdir is used, but
// only when jcbh is not empty.
QString TFrmQryPatientInfo::imageFolderOf(const QString &jcbh, const QString &picDir) const
{
    if (m_options.imageFolder)
        return m_options.imageFolder(jcbh, picDir);
    return jcbh.isEmpty() ? QString() : picDir;
}

void TFrmQryPatientInfo::showCurrentRow()
{
    const int row = currentRow();
    // Both currentRowChanged and resultOpened call this, so a row already on screen is not
    // reloaded.
    if (row == m_shownRow)
        return;
    m_shownRow = row;
    // Everything is cleared before loading, so an early return leaves the lower pane empty, not
    // showing the previous row.
    hidePreview();
    m_thumbs->clear();
    if (reCSSJ) {
        reCSSJ->clear();
        reCSYJ->clear();
    }
    if (row < 0)
        return;
    sql::ResultSet record;
    try {
        record = m_result->record(row);
    } catch (const sql::SqlError &) {
        return; // the preview stays empty; the grid still shows the row
    }
    if (record.isEmpty())
        return;
    // The record holds the one row asked for, so its values are read from row 0.
    const QString folder = imageFolderOf(record.value(0, QStringLiteral("jcbh")).toString(),
                                         record.value(0, QStringLiteral("picdir")).toString());
    if (!folder.isEmpty()) {
        m_thumbs->appendFiles(jpegFiles(folder));
        // No thumbnail starts selected; a click or right-click chooses one.
        m_thumbs->deselectAll();
    }
    if (reCSSJ) {
        LoadStoredRichText(reCSSJ, record.value(0, QStringLiteral("cssj")).toString());
        LoadStoredRichText(reCSYJ, record.value(0, QStringLiteral("csyj")).toString());
    }
}

void TFrmQryPatientInfo::sbOpenPatientClick()
{
    // Accepts only with a current row, so a caller that reads the current row after the dialog is
    // accepted finds one.
    if (!hasResult() || currentRow() < 0) {
        ShowInfo(QStringLiteral("请先查询所需打开的患者！"));
        return;
    }
    accept();
}

void TFrmQryPatientInfo::sbSelectedClick()
{
    runSelection(false);
}

void TFrmQryPatientInfo::sbAllClick()
{
    runSelection(true);
}

// Builds a comma-joined list of sID values and passes it, with the row count, to the option's run
// callback. For example, selected rows 2 and 0 with sIDs 42 and 17 are sorted to rows 0 and 2 and
// give "17,42" with count 2. With nothing selected, the current row is used.
void TFrmQryPatientInfo::runSelection(bool all)
{
    const SearchSelectionAction &action = m_options.selection;
    if (!action.run)
        return;
    if (!hasResult()) {
        ShowInfo(action.noResultText);
        return;
    }
    QList<int> rows;
    if (all) {
        for (int row = 0; row < m_result->size(); ++row)
            rows << row;
    } else {
        for (const QModelIndex &index : DBG1->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        if (rows.isEmpty() && currentRow() >= 0)
            rows << currentRow();
    }
    if (rows.isEmpty())
        return;
    QStringList ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids << QString::number(m_result->sID(row));
    const int result = action.run(ids.join(QLatin1Char(',')), int(rows.size()));
    // The search is rerun only when run returns 1 and the options ask for a reload; then the same
    // statement is opened again so the grid shows the changed rows.
    if (result != 1 || !action.reloadWhenDone)
        return;
    if (!openSearch(SearchStatement(m_result->statement()), SearchFailed))
        return;
    // A doneMessage callback wins over the fixed doneText; an empty result shows nothing.
    const QString done = action.doneMessage ? action.doneMessage() : action.doneText;
    if (!done.isEmpty())
        ShowInfo(done);
}

bool TFrmQryPatientInfo::confirmOverwrite(const QString &file)
{
    // A missing file needs no question. Otherwise only Yes allows overwriting; No and Cancel both
    // refuse.
    if (!QFileInfo::exists(file))
        return true;
    return AskYesNoCancel(QStringLiteral("文件：\r\r") + file
                              + QStringLiteral("\r\r已经存在，是否覆盖？\r\r是 - 覆盖 ； 否、取消 - 不覆盖"),
                          QStringLiteral("请您确认"))
           == ui::Yes;
}

void TFrmQryPatientInfo::sbExportListClick()
{
    if (!hasResult())
        return;
    // With listExportFollowsRows, the grid starts on the first row and the dialog suggests the
    // last list file chosen in this screen.
    const bool follow = m_options.listExportFollowsRows;
    if (follow && m_result->size() > 0)
        DBG1->setCurrentIndex(m_result->index(0, 0));
    QString file = askSaveFileName(QStringLiteral("将患者清单保存为"),
                                   QStringLiteral("Excel工作表 (*.xls)"),
                                   follow ? m_lastListFile : QString());
    if (file.isEmpty())
        return;
    // Adds .xls only when there is no suffix: "list" becomes "list.xls" and "list.txt" stays as
    // typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xls");
    if (follow)
        m_lastListFile = file;
    if (!confirmOverwrite(file))
        return;
    QString error;
    const bool written = SearchExports::WritePatientList(*m_result, file, &error);
    // The rows are written from the first to the last, which stays current.
    if (m_result->size() > 0)
        DBG1->setCurrentIndex(m_result->index(m_result->size() - 1, 0));
    if (written)
        ShowInfo(QStringLiteral("导出患者清单成功！\r\r文件名：") + file);
    else
        ShowError(QStringLiteral("导出患者清单失败！"));
}

void TFrmQryPatientInfo::sbExportPatientClick()
{
    if (!hasResult() || currentRow() < 0)
        return;
    sql::ResultSet record;
    try {
        // A database error is swallowed here and leaves the record empty, which the check below
        // reports as a failed export.
        record = m_result->record(currentRow());
    } catch (const sql::SqlError &) {
    }
    if (record.isEmpty()) {
        ShowError(QStringLiteral("导出患者：") + currentExamNumber() + QStringLiteral(" 的图文资料失败！"));
        return;
    }
    QString name = record.value(0, QStringLiteral("xm")).toString().trimmed();
    // A name that cannot be used is offered for editing once; cancelling ends the export, and a
    // second invalid name is refused.
    if (!SearchExports::IsValidExportName(name)) {
        const std::optional<QString> entered =
            askText(QStringLiteral("请修改患者姓名"), SearchExports::NamePrompt(), name);
        if (!entered)
            return;
        name = *entered;
        if (!SearchExports::IsValidExportName(name)) {
            ShowInfo(SearchExports::NameRefused());
            return;
        }
    }
    const QString folderName = SearchExports::ExportFolderName(name, now());
    const QString file = askSaveFileName(QStringLiteral("将患者资料导出为"),
                                         QStringLiteral("文本文件 (*.txt)"), folderName);
    if (file.isEmpty())
        return;
    // Only the folder of the chosen file is used: choosing D:/out/x.txt writes into D:/out/ plus
    // folderName.
    const QString exportFolder = QDir(QFileInfo(file).absolutePath()).filePath(folderName);
    const QString images = imageFolderOf(record.value(0, QStringLiteral("jcbh")).toString(),
                                         record.value(0, QStringLiteral("picdir")).toString());
    if (!SearchExports::WriteExamFolder(record, images, exportFolder, m_options.examText)) {
        ShowError(QStringLiteral("导出患者：") + folderName + QStringLiteral(" 的图文资料失败！"));
        return;
    }
    ShowInfo(QStringLiteral("患者：") + folderName + QStringLiteral(" 的图文资料已经成功导出到：\r\r")
             + QDir::toNativeSeparators(exportFolder));
    // Opens the written folder with the system shell.
    OpenWithShell(exportFolder);
}

void TFrmQryPatientInfo::miSaveImgClick()
{
    // The selection is the one set in m_thumbs by a click or a right-click on a thumbnail.
    const int row = m_thumbs->currentSelectedRow();
    if (row < 0) {
        ShowInfo(QStringLiteral("请选择需要保存的图片。"));
        return;
    }
    const QString source = m_thumbs->filePath(row);
    const QString chosen = askSaveFileName(QStringLiteral("将图片保存到"), QStringLiteral("JPG图片 (*.jpg)"),
                                           m_thumbs->fileName(row));
    if (chosen.isEmpty())
        return;
    // Only the chosen folder counts: the picture keeps its own name there, whatever name was
    // typed, so that it still matches the examination's other files.
    const QString target = QDir(QFileInfo(chosen).absolutePath()).filePath(QFileInfo(source).fileName());
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    // Saving a picture onto itself leaves it where it is: nothing to copy, nothing to ask.
    const bool sameFile = QFileInfo(target).canonicalFilePath() == QFileInfo(source).canonicalFilePath();
    // A target that does not exist yet has an empty canonical path, so it never counts as the same
    // file as the source.
    if (!sameFile) {
        if (!confirmOverwrite(target))
            return;
        if (!CopyFileSafely(source, target)) {
            ShowError(QStringLiteral("保存图片失败！"));
            return;
        }
    }
    ShowInfo(QStringLiteral("图片已经成功的保存到\r\r") + folder);
}

void TFrmQryPatientInfo::showPreview(int index)
{
    // Hovering the picture already shown does not decode it again.
    if (index == FPreviewIndex)
        return;
    const QImage image = DecodeScaledImage(m_thumbs->filePath(index), PreviewSize, nullptr);
    // A picture that cannot be decoded hides the preview instead of showing an old one.
    if (image.isNull()) {
        hidePreview();
        return;
    }
    FPreviewIndex = index;
    imgPreView->setImage(FitImage(image, PreviewSize));
    // Centred horizontally at the top of the dialog: at a width of 1024 the panel starts at x =
    // (1024 - 800) / 2 = 112; a dialog narrower than 800 gives a negative x.
    pnlPreView->setGeometry((width() - PreviewSize.width()) / 2, 0, PreviewSize.width(),
                            PreviewSize.height());
    pnlPreView->show();
    pnlPreView->raise();
}

void TFrmQryPatientInfo::hidePreview()
{
    pnlPreView->hide();
    // Resetting the index makes the next hover load the picture again, even the same one.
    FPreviewIndex = -1;
}

bool TFrmQryPatientInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Moving over a thumbnail previews it and leaving the strip hides the preview; moving over the
    // preview itself or entering the grid also hides it. Events always go on to the base class.
    if (watched == imgEMV1->viewport()) {
        if (event->type() == QEvent::MouseMove && m_thumbs->count() > 0) {
            const QModelIndex index =
                imgEMV1->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (index.isValid())
                showPreview(index.row());
        } else if (event->type() == QEvent::Leave) {
            hidePreview();
        }
    } else if (watched == imgPreView || watched == DBG1->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            hidePreview();
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmQryPatientInfo::setReportTextIndex(ReportTextIndex *index)
{
    m_textIndex = index;
    // The model receives the same index, so searches can use it.
    m_result->setReportTextIndex(index);
}

void TFrmQryPatientInfo::showEvent(QShowEvent *event)
{
    hidePreview();
    // Read while the user types the criteria; a search before it is done asks the database.
    if (m_textIndex)
        m_textIndex->prepare();
    // The pick lists follow the dictionaries as they are now; the typed texts stay.
    const QList<QPair<QComboBox *, const char *>> lists = {
        {cmbSQKS, "科别"},     {cmbSQYS, "申请医师"}, {cmbJCYS, "检查医师"}, {cmbJCXM, "检查部位"},
        {cmbLCZD, "临床诊断"}, {cmbFB, "费用类别"},   {cmbBLZD, "病理诊断"}};
    for (const auto &[box, dict] : lists) {
        // The typed text is kept before clear(), because clearing an editable combo also empties
        // its edit text.
        const QString text = box->currentText();
        box->clear();
        try {
            // With a closed database the lists stay empty.
            if (m_db.isOpen())
                box->addItems(LoadDictItems(m_db, QString::fromUtf8(dict)));
        } catch (const sql::SqlError &) {
            // An unreadable dictionary leaves its list empty; typing still works.
        }
        // The AllFees entry always heads the fee list, above the dictionary items.
        if (box == cmbFB)
            box->insertItem(0, SearchQuery::AllFees());
        box->setEditText(text);
    }
    QDialog::showEvent(event);
}

bool TFrmQryPatientInfo::event(QEvent *event)
{
    // Each time the window becomes active, the input method named by the favorIME callback is
    // switched on; an empty name switches nothing.
    if (event->type() == QEvent::WindowActivate && m_options.favorIME) {
        const QString name = m_options.favorIME();
        if (!name.isEmpty())
            ActivateFavorIME(name);
    }
    return QDialog::event(event);
}
