/*
 * Builds the workload statistics report templates. workloadText and rule make the text and line
 * objects, and workloadReport assembles three bands: a report title holding the heading, grouping,
 * date range, chart and table heading; a master data band with one row per result row; and a page
 * footer. workloadTemplates builds every pairing of A4 or B5 paper with a bar or pie chart, giving
 * four files.
 */
#include "common/templates/StarterTemplates.h"

#include "platform/report/TemplateFile.h"

namespace starter {

using namespace report;

namespace {

// A 宋体 text object. Objects left unnamed are static labels; the named ones are those the program
// or the data fill.
ReportObject workloadText(const QRectF &rect, const QString &content, double size,
                          Qt::Alignment align, const QString &name = {}, bool bold = false)
{
    ReportObject o;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.font.family = QStringLiteral("宋体");
    o.font.pointSize = size;
    o.font.bold = bold;
    o.alignment = align;
    return o;
}

// A line is a zero-height rectangle across the width at y, and its thickness is carried in the
// frame width.
ReportObject rule(double y, double width, double thickness)
{
    ReportObject o;
    o.kind = ObjectKind::Line;
    o.rect = QRectF(0, y, width, 0);
    o.frame.width = thickness;
    return o;
}

} // namespace

// A workload report: title, grouping and range, the chart over all rows, a table of the rows
// (value, examinations, amounts due and paid) and the page number. The program fills the memos
// mmClass and mmT1 with the grouping's caption and mmDuration with the date range.
ReportTemplate workloadReport(PaperSize paper, ChartKind chart)
{
    ReportTemplate tpl;
    tpl.page.paper = paper;
    // A4 gets wider margins than B5. The content width w follows from the paper and these margins.
    tpl.page.margins = paper == PaperSize::A4 ? Margins{15, 12, 15, 12} : Margins{12, 10, 12, 10};
    const double w = tpl.page.contentRect().width();
    const double chartHeight = paper == PaperSize::A4 ? 100 : 85;
    // These are the column edges: the grouping's name takes the first 46% of the width, and the
    // three figures take 18% each.
    const double columns[] = {0, 0.46 * w, 0.64 * w, 0.82 * w, w};

    // The title band ends with the table's heading row, so that the first data row follows it
    // directly.
    const double headY = 22 + chartHeight + 4;
    constexpr double RowHeight = 7;
    Band &title = tpl.addBand(BandKind::ReportTitle, headY + RowHeight);
    ReportObject heading = workloadText(QRectF(0, 0, w, 10), QStringLiteral("工作量统计报表"), 18,
                                        Qt::AlignCenter, QStringLiteral("mmTitle"), true);
    heading.font.family = QStringLiteral("黑体");
    title.objects << heading
                  << workloadText(QRectF(0, 12, 22, 7), QStringLiteral("统计分类："), 10.5,
                                  Qt::AlignLeft | Qt::AlignVCenter)
                  << workloadText(QRectF(22, 12, w * 0.4, 7), QString(), 10.5,
                                  Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mmT1"))
                  << workloadText(QRectF(w * 0.45, 12, w * 0.55, 7), QString(), 10.5,
                                  Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("mmDuration"))
                  << rule(20, w, 0.5);
    ReportObject graph;
    graph.kind = ObjectKind::Chart;
    graph.name = QStringLiteral("Chart1");
    graph.rect = QRectF(0, 22, w, chartHeight);
    graph.chartKind = chart;
    graph.column = QStringLiteral("FLMC");
    graph.valueColumn = QStringLiteral("RenCi");
    // The pie chart's title speaks of the make-up of the examinations, and the bar chart's of
    // their count.
    graph.chartTitle = chart == ChartKind::Pie ? QStringLiteral("检查人次构成") : QStringLiteral("检查人次");
    title.objects << graph;

    // The table's heading, the first column titled by the grouping.
    const QStringList heads{QString(), QStringLiteral("人次"), QStringLiteral("应收款"), QStringLiteral("实交款")};
    // The first heading cell has no text of its own; it is named mmClass so that the program can
    // write the grouping's caption into it.
    for (int c = 0; c < 4; ++c) {
        ReportObject head = workloadText(QRectF(columns[c], headY, columns[c + 1] - columns[c], RowHeight), heads[c], 10.5,
                                         Qt::AlignCenter, c == 0 ? QStringLiteral("mmClass") : QString(), true);
        head.frame.visible = true;
        // The framed heading cells get a light blue fill that sets them apart from the data rows.
        head.fill = QColor(0xE6, 0xEE, 0xF8);
        title.objects << head;
    }

    Band &rows = tpl.addBand(BandKind::MasterData, RowHeight);
    // These are the fields of each result row. [FLMC] and [RenCi] are the same columns that the
    // chart plots.
    const QStringList cells{QStringLiteral("[FLMC]"), QStringLiteral("[RenCi]"), QStringLiteral("[aYSK]"),
                            QStringLiteral("[aSJK]")};
    for (int c = 0; c < 4; ++c) {
        ReportObject cell = workloadText(QRectF(columns[c], 0, columns[c + 1] - columns[c], RowHeight), cells[c], 10,
                                         c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter),
                                         QStringLiteral("mmCell%1").arg(c + 1));
        cell.frame.visible = true;
        // Only the two amount columns get the number:2 display format; the examination count is
        // printed as it comes.
        if (c >= 2)
            cell.format = DisplayFormat::fromString(QStringLiteral("number:2"));
        rows.objects << cell;
    }

    // The footer carries a thin rule above the page number, which is right-aligned.
    Band &footer = tpl.addBand(BandKind::PageFooter, 8);
    footer.objects << rule(0.5, w, 0.2)
                   << workloadText(QRectF(0, 1.5, w, 6), QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"), 9,
                                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("mmPage"));
    return tpl;
}

QMap<QString, ReportTemplate> workloadTemplates()
{
    QMap<QString, ReportTemplate> all;
    // B5 is named "16K" in the file names, matching the naming the header describes.
    for (const auto &[paper, name] : {std::pair{PaperSize::A4, QStringLiteral("A4")},
                                      std::pair{PaperSize::B5, QStringLiteral("16K")}}) {
        all.insert(QStringLiteral("工作量统计报表") + name + QStringLiteral(".frf"),
                   workloadReport(paper, ChartKind::Bar));
        all.insert(QStringLiteral("工作量统计报表饼状图") + name + QStringLiteral(".frf"),
                   workloadReport(paper, ChartKind::Pie));
    }
    return all;
}

} // namespace starter
