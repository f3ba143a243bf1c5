#include "common/stats/UGZLTJ.h"

#include "common/AppPaths.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/OffUiThread.h"
#include "common/Services.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WinColor.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QPieSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr qint64 TopPanelStart = 16046542;
constexpr qint64 TopPanelEnd = 15577242;
constexpr qint64 HeaderColour = 15911353;
constexpr qint64 EvenRowColour = 15658734;
constexpr qint64 BarColour = 16744576;
constexpr qint64 ChartBackStart = 16761992;
constexpr qint64 ChartBackEnd = 16773849;

QColor win(qint64 value)
{
    return ui::colorFromWinColor(value);
}

QChartView *makeChartView(QWidget *parent, const char *name)
{
    auto *chart = new QChart;
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(16);
    chart->setTitleFont(title);
    chart->setTitleBrush(Qt::blue);
    QLinearGradient back(0, 0, 0, 1);
    back.setCoordinateMode(QGradient::ObjectBoundingMode);
    back.setColorAt(0, win(ChartBackStart));
    back.setColorAt(1, win(ChartBackEnd));
    chart->setBackgroundBrush(back);
    chart->legend()->hide();
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// The count axis: ticks on whole counts, a step of 1, 2 or 5 times a power of ten, at most ten
// steps, and the top a whole number of steps with room above the highest bar for its value.
struct CountAxis
{
    int top = 1;
    int ticks = 2;
};

CountAxis countAxis(int most)
{
    const qint64 need = qint64(most) + qMax(1, most / 10);
    constexpr int MaxSteps = 10;
    for (qint64 scale = 1;; scale *= 10)
        for (const qint64 step : {scale, 2 * scale, 5 * scale}) {
            const qint64 steps = (need + step - 1) / step;
            if (steps <= MaxSteps)
                return {int(steps * step), int(steps) + 1};
        }
}

// n colours, all different: hues spread evenly round the circle and handed out in strides of
// about 0.38 of a turn, so that neighbouring slices (the last and the first too) differ clearly.
QList<QColor> sliceColours(int n)
{
    QList<QColor> colours;
    int stride = qMax(1, int(std::lround(n * 0.382)));
    while (n > 2 && std::gcd(stride, n) != 1)
        ++stride;
    for (int i = 0; i < n; ++i) {
        const double hue = double((qint64(i) * stride) % n) / n;
        colours << QColor::fromHsvF(float(hue), 0.6f, 0.95f);
    }
    return colours;
}

// Shows the labels of the pie's slices that have room: a label that would overlap one shown
// before it stays hidden until its slice is pointed at (the grid gives every number anyway).
// Follows the pie's own placement: the arm leaves the slice's edge at its middle angle, then the
// label sits on a horizontal line pointing away from the pie.
void placePieLabels(QChart *chart, QPieSeries *pie)
{
    const QRectF area = chart->plotArea();
    if (area.isEmpty() || pie->count() == 0)
        return;
    const qreal radius = pie->pieSize() * qMin(area.width(), area.height()) / 2;
    const QPointF centre(area.left() + area.width() * pie->horizontalPosition(),
                         area.top() + area.height() * pie->verticalPosition());
    QList<QRectF> shown;
    const QList<QPieSlice *> slices = pie->slices();
    for (QPieSlice *slice : slices) {
        const QFontMetricsF metrics(slice->labelFont());
        qreal angle = slice->startAngle() + slice->angleSpan() / 2;
        angle = std::fmod(angle, 360.0);
        // The arm never points straight down.
        if (angle > 170 && angle < 180)
            angle = 170;
        if (angle > 180 && angle < 190)
            angle = 190;
        const qreal rad = qDegreesToRadians(angle);
        const QPointF direction(std::sin(rad), -std::cos(rad));
        const QPointF end = centre + direction * radius * (1 + slice->labelArmLengthFactor());
        const QSizeF size(metrics.horizontalAdvance(slice->label()), metrics.height());
        const QRectF label(angle < 180 ? end.x() : end.x() - size.width(), end.y() - size.height(),
                           size.width(), size.height());
        const QRectF withGap = label.adjusted(-2, -1, 2, 1);
        const bool free = std::none_of(shown.begin(), shown.end(),
                                       [&](const QRectF &r) { return r.intersects(withGap); });
        slice->setLabelVisible(free);
        slice->setProperty("labelHasRoom", free);
        if (free)
            shown << label;
    }
}

} // namespace

TFrmGZLTJ::TFrmGZLTJ(sql::Database &db, WorkloadScreenOptions options, QWidget *parent)
    : QDialog(parent), m_db(db), m_options(std::move(options))
{
    setObjectName(QStringLiteral("FrmGZLTJ"));
    setWindowTitle(QStringLiteral("工作量统计查询"));
    QFont screenFont(QStringLiteral("宋体"));
    screenFont.setPixelSize(12);
    setFont(screenFont);
    const bool viewer = m_options.viewer;

    auto *top = new ui::GradientPanel(this);
    top->setGradient(win(TopPanelStart), win(TopPanelEnd));
    top->setFixedHeight(44);
    dtpStartDate = new QDateEdit(QDate::currentDate(), top);
    dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
    dtpEndDate = new QDateEdit(QDate::currentDate(), top);
    dtpEndDate->setObjectName(QStringLiteral("dtpEndDate"));
    for (QDateEdit *d : {dtpStartDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(100);
    }
    scmbSearchBy = new QComboBox(top);
    scmbSearchBy->setObjectName(QStringLiteral("scmbSearchBy"));
    const int groupings = viewer ? WorkloadGroupingCount - 1 : WorkloadGroupingCount;
    for (int i = 0; i < groupings; ++i)
        scmbSearchBy->addItem(QString::fromUtf8(WorkloadGroupings[i].caption));
    scmbSearchBy->setMaxVisibleItems(15);
    scmbSearchBy->setMinimumWidth(96);
    sbSearch = new QPushButton(QStringLiteral("开始查询(&S)"), top);
    sbSearch->setObjectName(QStringLiteral("sbSearch"));
    sbExit = new QPushButton(QStringLiteral("退出查询(&X)"), top);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 4);
    topLayout->addWidget(new QLabel(QStringLiteral("从："), top));
    topLayout->addWidget(dtpStartDate);
    topLayout->addWidget(new QLabel(QStringLiteral("到："), top));
    topLayout->addWidget(dtpEndDate);
    topLayout->addWidget(new QLabel(QStringLiteral("按照："), top));
    topLayout->addWidget(scmbSearchBy);
    topLayout->addStretch();
    topLayout->addWidget(sbSearch);

    auto *gridBox = new QGroupBox(QStringLiteral("统计结果(&R)"));
    DBG1 = new QTableWidget(0, 4, gridBox);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    DBG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG1->verticalHeader()->hide();
    DBG1->setHorizontalHeaderLabels({QStringLiteral("分类名称"), QStringLiteral("人次"),
                                     QStringLiteral("应收款"), QStringLiteral("实交款")});
    DBG1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBG1->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; font-weight: bold; }")
            .arg(win(HeaderColour).name()));
    (new QVBoxLayout(gridBox))->addWidget(DBG1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(top);
    if (viewer) {
        // The viewer prints from the top panel and has neither charts nor export.
        sbPrint = new QPushButton(QStringLiteral("打印结果(&P)"), top);
        topLayout->addWidget(sbPrint);
        topLayout->addWidget(sbExit);
        layout->addWidget(gridBox, 1);
        for (QPushButton *b : {sbSearch, sbExit, sbPrint})
            b->setFixedWidth(78);
        dtpStartDate->setFixedWidth(90);
        dtpEndDate->setFixedWidth(90);
        scmbSearchBy->setFixedWidth(91);
        setFixedSize(640, 398);
    } else {
        topLayout->addWidget(sbExit);
        xpPC1 = new QTabWidget(this);
        xpPC1->setObjectName(QStringLiteral("xpPC1"));
        xpPC1->addTab(gridBox, QStringLiteral("统计结果"));
        DBChart1 = makeChartView(xpPC1, "DBChart1");
        DBChart2 = makeChartView(xpPC1, "DBChart2");
        xpPC1->addTab(DBChart1, QStringLiteral("统计柱状图"));
        xpPC1->addTab(DBChart2, QStringLiteral("统计饼状图"));
        layout->addWidget(xpPC1, 1);
        sbExport = new QPushButton(QStringLiteral("导出数据(&E)"), this);
        sbExport->setObjectName(QStringLiteral("sbExport"));
        sbPrint = new QPushButton(QStringLiteral("打印柱状图表结果(&P)"), this);
        sbPrint2 = new QPushButton(QStringLiteral("打印饼状图表结果(&P)"), this);
        sbPrint2->setObjectName(QStringLiteral("sbPrint2"));
        auto *bottom = new QHBoxLayout;
        bottom->setContentsMargins(8, 0, 8, 0);
        bottom->addStretch();
        bottom->addWidget(sbExport);
        bottom->addWidget(sbPrint);
        bottom->addWidget(sbPrint2);
        layout->addLayout(bottom);
        connect(sbExport, &QPushButton::clicked, this, &TFrmGZLTJ::sbExportClick);
        connect(sbPrint2, &QPushButton::clicked, this, [this] { sbPrintClick(2); });
        connect(xpPC1, &QTabWidget::currentChanged, this, &TFrmGZLTJ::fillChartsWhenShown);
        setFixedSize(709, 515);
        // Until the first query the charts carry their plain titles; a query names its grouping.
        DBChart1->chart()->setTitle(QStringLiteral("工作量统计柱状图表"));
        DBChart2->chart()->setTitle(QStringLiteral("工作量统计饼状图表"));
        // Where the bars' names go, and which of the pie's labels have room, depends on the
        // chart's size, known once the chart is laid out.
        m_barMargins = DBChart1->chart()->margins();
        connect(DBChart1->chart(), &QChart::plotAreaChanged, this, &TFrmGZLTJ::placeBarLabels);
        connect(DBChart2->chart(), &QChart::plotAreaChanged, this, [this] {
            if (auto *pie = qobject_cast<QPieSeries *>(DBChart2->chart()->series().value(0)))
                placePieLabels(DBChart2->chart(), pie);
        });
    }
    sbPrint->setObjectName(QStringLiteral("sbPrint"));
    connect(sbPrint, &QPushButton::clicked, this, [this] { sbPrintClick(1); });
    connect(sbSearch, &QPushButton::clicked, this, &TFrmGZLTJ::sbSearchClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBG1, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_hasResult)
            sbPrintClick(1);
    });
    dtpStartDate->setFocus();
}

void TFrmGZLTJ::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_options.favorIME)
        ActivateFavorIME(m_options.favorIME());
}

void TFrmGZLTJ::ensureIndex()
{
    if (m_options.viewer || m_indexChecked)
        return;
    m_indexChecked = true;
    try {
        if (WorkloadIndexExists(m_db))
            return;
    } catch (const sql::SqlError &) {
        return; // the query says what is wrong
    }
    // A database made before the index existed: made once, on a worker, with the window painting
    // (in a clinic's tenth year it reads every row once, for a few seconds).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const QString path = m_db.path();
    RunOffUiThread([path] { EnsureWorkloadIndex(path, DBPasswordBytes()); });
}

void TFrmGZLTJ::sbSearchClick()
{
    ensureIndex();
    const int grouping = qMax(0, scmbSearchBy->currentIndex());
    const QString caption = scmbSearchBy->currentText();
    WorkloadQuery q;
    q.start = dtpStartDate->date();
    q.end = dtpEndDate->date();
    q.grouping = grouping;
    q.countBookings = m_options.viewer;
    try {
        m_rows = RunWorkloadQuery(m_db, q);
        m_hasResult = true;
        m_shownStart = q.start;
        m_shownEnd = q.end;
        m_shownCaption = caption;
    } catch (const sql::SqlError &) {
        m_rows = {};
        m_hasResult = false;
        ShowInfo(QStringLiteral("查询数据时遇到错误！"));
    }
    fillGrid();
    if (m_hasResult)
        DBG1->setHorizontalHeaderLabels({caption, QStringLiteral("检查人次"), QStringLiteral("应收款"),
                                         QStringLiteral("实交款")});
    if (!m_options.viewer) {
        DBChart1->chart()->setTitle(QStringLiteral("工作量统计柱状图表（按 ") + caption + QStringLiteral("）"));
        DBChart2->chart()->setTitle(QStringLiteral("工作量统计饼状图表（按 ") + caption + QStringLiteral("）"));
        m_chartsFilled = false;
        fillChartsWhenShown();
    }
}

void TFrmGZLTJ::fillChartsWhenShown()
{
    // A result of many values (one a day over years) takes the charts far longer to build than
    // the query takes: they are built when one of their pages is shown.
    const QWidget *page = xpPC1->currentWidget();
    if (m_chartsFilled || (page != DBChart1 && page != DBChart2))
        return;
    m_chartsFilled = true;
    fillCharts();
}

void TFrmGZLTJ::fillGrid()
{
    // A result by day over years is a thousand rows: the cells of rows the grid already has are
    // kept and given their new text, only the rows beyond them are made (copies of one prepared
    // cell per kind), and the view hears of the change once instead of once per cell, which cost
    // more than the query itself. The look of a cell depends on its row and column only.
    const int n = m_rows.size();
    DBG1->setRowCount(n);
    QTableWidgetItem text, number;
    number.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem evenText(text), evenNumber(number);
    evenText.setBackground(win(EvenRowColour));
    evenNumber.setBackground(win(EvenRowColour));
    {
        const QSignalBlocker quiet(DBG1->model());
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 4; ++c) {
                QTableWidgetItem *item = DBG1->item(r, c);
                if (!item) {
                    const QTableWidgetItem &kind =
                        r % 2 == 1 ? (c > 0 ? evenNumber : evenText) : (c > 0 ? number : text);
                    item = kind.clone();
                    DBG1->setItem(r, c, item);
                }
                item->setText(WorkloadCellText(m_rows, r, c));
            }
    }
    if (n > 0)
        emit DBG1->model()->dataChanged(DBG1->model()->index(0, 0), DBG1->model()->index(n - 1, 3));
    DBG1->setColumnWidth(0, 350);
    for (int c = 1; c < 4; ++c)
        DBG1->setColumnWidth(c, 80);
}

void TFrmGZLTJ::fillCharts()
{
    QChart *bars = DBChart1->chart();
    QChart *pie = DBChart2->chart();
    bars->removeAllSeries();
    // Removing an axis hands it back to the caller: it is deleted here, or every query leaks two.
    for (QAbstractAxis *axis : bars->axes()) {
        bars->removeAxis(axis);
        delete axis;
    }
    pie->removeAllSeries();
    m_barNames.clear();
    if (m_rows.isEmpty()) {
        placeBarLabels();
        return;
    }

    auto *set = new QBarSet(QStringLiteral("人次"));
    set->setColor(win(BarColour));
    set->setLabelColor(Qt::black);
    QStringList categories;
    auto *slices = new QPieSeries;
    const QList<QColor> colours = sliceColours(int(m_rows.size()));
    int most = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QString label = WorkloadCellText(m_rows, r, 0);
        const int count = m_rows.rows.at(r).at(1).toInt();
        categories << QString::number(r + 1);
        m_barNames << label;
        *set << count;
        most = qMax(most, count);
        QPieSlice *slice = slices->append(label + QStringLiteral("  ") + QString::number(count), count);
        slice->setColor(colours.at(r));
        slice->setBorderColor(Qt::white);
        slice->setLabelColor(Qt::black);
        connect(slice, &QPieSlice::hovered, slice, [slice](bool over) {
            slice->setLabelVisible(over || slice->property("labelHasRoom").toBool());
        });
    }
    // Pointing at a bar names it whole, also where its written name is shortened or left out.
    connect(set, &QBarSet::hovered, this, [this, set](bool over, int index) {
        if (over && index >= 0 && index < m_barNames.size())
            QToolTip::showText(QCursor::pos(),
                               m_barNames.at(index) + QStringLiteral("  ") + QString::number(set->at(index)),
                               DBChart1);
        else
            QToolTip::hideText();
    });
    auto *series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    bars->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsVisible(false);
    auto *y = new QValueAxis;
    const CountAxis counts = countAxis(most);
    y->setRange(0, counts.top);
    y->setTickCount(counts.ticks);
    y->setLabelFormat(QStringLiteral("%d"));
    bars->addAxis(x, Qt::AlignBottom);
    bars->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    pie->addSeries(slices);
    placePieLabels(pie, slices);
    placeBarLabels();
}

void TFrmGZLTJ::placeBarLabels()
{
    QChart *chart = DBChart1->chart();
    qDeleteAll(m_barLabels);
    m_barLabels.clear();
    const auto *x = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
    const QRectF area = chart->plotArea();
    const int n = int(m_barNames.size());
    if (!x || n == 0 || area.isEmpty()) {
        if (chart->margins() != m_barMargins)
            chart->setMargins(m_barMargins);
        return;
    }
    const QFont font = x->labelsFont();
    const QFontMetricsF metrics(font);
    const qreal slot = area.width() / n;
    qreal widest = 0;
    for (const QString &name : m_barNames)
        widest = qMax(widest, metrics.horizontalAdvance(name));
    // Side by side when every name fits under its bar; else slanted, each shortened to at most
    // a fixed length, and where even slanted names would touch, only every so many is written.
    constexpr qreal Gap = 6;  // below the axis line and its ticks
    constexpr qreal Slant = 45;
    constexpr qreal LongestSlanted = 130;
    const bool level = widest + 4 <= slot;
    const qreal along = qMin(widest, LongestSlanted);
    const int every = level ? 1 : qMax(1, int(std::ceil(metrics.height() * M_SQRT2 / slot)));
    const qreal needed = level ? metrics.height() + Gap
                               : (along + metrics.height()) * M_SQRT1_2 + Gap;
    QMargins margins = m_barMargins + QMargins(0, 0, 0, qCeil(needed));
    if (!level) {
        // The first name falls away to the left of its bar: room for it on the chart. The room
        // depends a little on the margin itself (through the bars' width), so a margin a few
        // pixels wider than needed is kept rather than changed back and forth.
        const qreal axisWidth = area.left() - chart->rect().left() - chart->margins().left();
        const int need = qMax(m_barMargins.left(), qCeil(along * M_SQRT1_2 + 2 - axisWidth - slot / 2));
        const int now = chart->margins().left();
        margins.setLeft(now >= need && now <= need + 4 ? now : need);
    }
    if (chart->margins() != margins) {
        // Changing the margins lays the chart out again, which places the labels anew.
        chart->setMargins(margins);
        return;
    }
    for (int i = 0; i < n; i += every) {
        const QString &name = m_barNames.at(i);
        const QString shown = level ? name : metrics.elidedText(name, Qt::ElideRight, LongestSlanted);
        auto *item = new QGraphicsSimpleTextItem(shown, chart);
        item->setFont(font);
        item->setBrush(x->labelsBrush());
        item->setToolTip(name);
        const qreal centre = area.left() + slot * (i + 0.5);
        const qreal width = metrics.horizontalAdvance(shown);
        if (level) {
            item->setPos(centre - width / 2, area.bottom() + Gap);
        } else {
            // The name ends at its bar and falls away to the left.
            item->setTransformOriginPoint(width, 0);
            item->setRotation(-Slant);
            item->setPos(centre - width, area.bottom() + Gap);
        }
        m_barLabels << item;
    }
}

void TFrmGZLTJ::sbPrintClick(int tag)
{
    if (!m_hasResult || m_rows.isEmpty()) {
        ShowInfo(QStringLiteral("无统计数据，此时打印报表无意义！"));
        return;
    }
    const QString kind = tag == 2 ? QStringLiteral("饼状图") : QString();
    const QString question =
        m_options.viewer
            ? QStringLiteral("您想用什么纸张打印？\r\r是 - 用A4纸打印；否 - 用16K纸打印； 取消 - 不打印返回。")
            : QStringLiteral("您想用什么纸张打印？\r\r是 - 用A4纸打印；否 - 用B5纸打印； 取消 - 不打印返回。");
    const int answer = AskYesNoCancel(question, QStringLiteral("请您确认"));
    if (answer != ui::Yes && answer != ui::No)
        return;
    const QString paper = answer == ui::Yes ? QStringLiteral("A4") : QStringLiteral("16K");
    const QString path = AppPath(QStringLiteral("RepMod/工作量统计报表") + kind + paper + QStringLiteral(".frf"));
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("错误，无法找到工作量统计报表模板。"));
        return;
    }
    report::PreparedReport prepared;
    try {
        report::ReportTemplate tpl = report::TemplateFile::load(path);
        tpl.setObjectText(QStringLiteral("mmClass"), m_shownCaption);
        tpl.setObjectText(QStringLiteral("mmT1"), m_shownCaption);
        tpl.setObjectText(QStringLiteral("mmDuration"), WorkloadRangeText(m_shownStart, m_shownEnd));
        prepared = report::prepareReport(tpl, m_rows);
    } catch (const std::exception &) {
        ShowInfo(QStringLiteral("生成报表失败！"));
        return;
    }
    ReportPreviewer().show(prepared, QStringLiteral("工作量统计报表") + kind + paper);
}

void TFrmGZLTJ::sbExportClick()
{
    if (!m_hasResult) {
        ShowInfo(QStringLiteral("没有查询结果，此时导出数据无意义。"));
        return;
    }
    const QString proposed = QStringLiteral("Tessaly工作量报表");
    const QString path =
        m_options.chooseExportFile
            ? m_options.chooseExportFile(proposed)
            : QFileDialog::getSaveFileName(this, QStringLiteral("请您选择保存位置及文件名"),
                                           proposed + QStringLiteral(".XLS"),
                                           QStringLiteral("Excel工作表 (*.XLS *.xls)"));
    if (path.isEmpty())
        return;
    const QByteArray bytes =
        WorkloadExportBytes(QStringLiteral("Tessaly工作量报表"),
                            WorkloadRangeText(m_shownStart, m_shownEnd), m_shownCaption, m_rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(QStringLiteral("将查询结果导出为EXCLE电子表格失败！"));
        return;
    }
    ShowInfo(QStringLiteral("已将查询结果导出为EXCEL电子表格。"));
}
