/*
 * Builds report templates in code, together with sample data for them. Small helpers make text,
 * line and rich-text objects. ExamReportTemplate stacks a title band, a master band and a page
 * footer; its master band places a grid of photo slots sized by ExamPhotoSlot, then three labelled
 * rich texts one below the other. WorkloadReportTemplate lays out a four-column table under a
 * repeated header, followed by a chart. MakeJpeg and WritePrintRow supply a picture and the single
 * PrintTempTable row that the templates' fields and columns read.
 */
#include "tests/support/ReportSamples.h"

#include "platform/sql/Database.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <cmath>

namespace testing {

using namespace report;

namespace {

// A text object whose content may contain [field] markers; by default it is 10.5 pt, left aligned
// and vertically centred.
ReportObject text(const QString &name, const QRectF &rect, const QString &content, double size = 10.5,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.font.pointSize = size;
    o.alignment = align;
    return o;
}

// A zero-height rectangle drawn as a horizontal rule 0.3 wide at height y.
ReportObject line(double y, double width)
{
    ReportObject o;
    o.kind = ObjectKind::Line;
    o.rect = QRectF(0, y, width, 0);
    o.frame.width = 0.3;
    return o;
}

// Unlike text, a rich text takes its content from a data column rather than from a literal.
ReportObject richText(const QString &name, const QRectF &rect, const QString &column)
{
    ReportObject o;
    o.kind = ObjectKind::RichText;
    o.name = name;
    o.rect = rect;
    o.column = column;
    return o;
}

PageSetup pageOf(PaperSize paper)
{
    PageSetup page;
    page.paper = paper;
    return page;
}

constexpr double kGridTop = 16;
// Room left under each photo slot for its caption.
constexpr double kCaptionHeight = 5;

double gridHeight(int photos)
{
    // No photos take no room, one to four photos take 70, and more take 110.
    return photos == 0 ? 0 : photos <= 4 ? 70 : 110;
}

} // namespace

QRectF ExamPhotoSlot(int photos, int k, double width)
{
    // One photo gets 1 column, 2 to 4 get 2, 5 to 9 get 3, and more get 4; rows round up.
    const int columns = photos <= 1 ? 1 : photos <= 4 ? 2 : photos <= 9 ? 3 : 4;
    const int rows = (photos + columns - 1) / columns;
    const double cellW = width / columns, cellH = gridHeight(photos) / rows;
    // For 16 photos at width 190, cells are 47.5 by 27.5, and k = 6 lands at (48.5, 44.5) with
    // size 45.5 by 20.5; the 1-unit inset keeps slot frames apart.
    const int i = k - 1;
    return QRectF((i % columns) * cellW + 1, kGridTop + (i / columns) * cellH + 1, cellW - 2,
                  cellH - 2 - kCaptionHeight);
}

ReportTemplate ExamReportTemplate(int photos, PaperSize paper, bool imageNames)
{
    ReportTemplate tpl;
    tpl.page = pageOf(paper);
    const double w = tpl.page.contentRect().width();

    Band &title = tpl.addBand(BandKind::ReportTitle, 22);
    ReportObject hospital = text(QStringLiteral("mmHospital"), QRectF(0, 0, w, 10), QStringLiteral("[hospital]"), 18,
                                 Qt::AlignHCenter | Qt::AlignVCenter);
    hospital.font.family = QStringLiteral("黑体");
    hospital.font.bold = true;
    title.objects << hospital
                  << text(QStringLiteral("mmTitle"), QRectF(0, 11, w, 8), QStringLiteral("[report_title]"), 14,
                          Qt::AlignHCenter | Qt::AlignVCenter)
                  << line(21, w);

    // The height starts at 0 and is set once every object is placed.
    Band &master = tpl.addBand(BandKind::MasterData, 0);
    master.objects << text(QStringLiteral("mmName"), QRectF(0, 0, 45, 6), QStringLiteral("姓名：[xm]"))
                   << text(QStringLiteral("mmSex"), QRectF(45, 0, 30, 6), QStringLiteral("性别：[xb]"))
                   << text(QStringLiteral("mmAge"), QRectF(75, 0, 35, 6), QStringLiteral("年龄：[nl][nldw]"))
                   << text(QStringLiteral("mmNo"), QRectF(110, 0, w - 110, 6), QStringLiteral("检查编号：[jcbh]"))
                   << text(QStringLiteral("mmDept"), QRectF(0, 7, 75, 6), QStringLiteral("申请科室：[sqks]"));
    ReportObject date = text(QStringLiteral("mmDate"), QRectF(75, 7, w - 75, 6), QStringLiteral("检查日期：[jcsj]"));
    date.format = DisplayFormat::fromString(QStringLiteral("date:yyyy年MM月dd日"));
    master.objects << date << line(14, w);

    for (int k = 1; k <= photos; ++k) {
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = QStringLiteral("Picture%1").arg(k);
        pic.rect = ExamPhotoSlot(photos, k, w);
        pic.column = QStringLiteral("photo%1").arg(k);
        pic.frame.visible = true;
        master.objects << pic;
        // The caption sits directly under the slot, in the kCaptionHeight that ExamPhotoSlot left
        // free.
        if (imageNames)
            master.objects << text(QStringLiteral("mmTip%1").arg(k),
                                   QRectF(pic.rect.left(), pic.rect.bottom(), pic.rect.width(), kCaptionHeight),
                                   QStringLiteral("[Tip%1]").arg(k), 9, Qt::AlignHCenter | Qt::AlignVCenter);
    }

    // With no photos the texts start at 18: label at 18, findings 24–54, then 56 and 79 for the
    // next two, so the closing rule lands at 97 and the band is 105 high.
    double y = kGridTop + gridHeight(photos) + 2;
    const struct
    {
        const char *label, *name, *column;
        double height;
    } texts[] = {{"检查所见：", "mmCSSJ", "cssj", 30}, {"诊断意见：", "mmCSYJ", "csyj", 15}, {"建议：", "mmJianYi", "JianYi", 10}};
    for (const auto &t : texts) {
        ReportObject label = text(QString(), QRectF(0, y, 40, 6), QString::fromUtf8(t.label));
        label.font.bold = true;
        master.objects << label
                       << richText(QString::fromLatin1(t.name), QRectF(0, y + 6, w, t.height), QString::fromLatin1(t.column));
        y += 6 + t.height + 2;
    }
    master.objects << line(y, w)
                   << text(QStringLiteral("mmDoctor"), QRectF(w - 70, y + 1, 70, 6), QStringLiteral("检查医师：[jcys]"));
    // 8 below the rule leaves room for the doctor's line at y + 1, which is 6 high.
    master.height = y + 8;

    // A page footer is repeated on every page, so each page carries its own number and the total.
    Band &footer = tpl.addBand(BandKind::PageFooter, 8);
    footer.objects << text(QStringLiteral("mmPage"), QRectF(0, 1, w, 6), QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"), 9,
                           Qt::AlignHCenter | Qt::AlignVCenter);
    return tpl;
}

ReportTemplate WorkloadReportTemplate(ChartKind chart, PaperSize paper)
{
    ReportTemplate tpl;
    tpl.page = pageOf(paper);
    const double w = tpl.page.contentRect().width();

    Band &title = tpl.addBand(BandKind::ReportTitle, 20);
    title.objects << text(QString(), QRectF(0, 0, w, 10), QStringLiteral("工作量统计报表"), 16, Qt::AlignCenter)
                  << text(QStringLiteral("mmDuration"), QRectF(0, 12, w, 6), QString(), 10.5, Qt::AlignCenter);

    // A page header repeats the column captions on every page the table runs over.
    Band &header = tpl.addBand(BandKind::PageHeader, 8);
    ReportObject caption = text(QStringLiteral("mmClass"), QRectF(0, 0, 70, 8), QString(), 10.5, Qt::AlignCenter);
    caption.frame.visible = true;
    header.objects << caption;
    const QStringList heads{QStringLiteral("检查人次"), QStringLiteral("应收款"), QStringLiteral("实交款")};
    // The first column is 70 wide and the other three share the rest; at width 190 each of them is
    // 40, and header and data cells use the same x positions so they line up.
    const double colW = (w - 70) / 3;
    for (int i = 0; i < heads.size(); ++i) {
        ReportObject h = text(QString(), QRectF(70 + i * colW, 0, colW, 8), heads.at(i), 10.5, Qt::AlignCenter);
        h.frame.visible = true;
        header.objects << h;
    }

    Band &master = tpl.addBand(BandKind::MasterData, 7);
    const QStringList cells{QStringLiteral("[FLMC]"), QStringLiteral("[RenCi]"), QStringLiteral("[aYSK]"), QStringLiteral("[aSJK]")};
    for (int i = 0; i < cells.size(); ++i) {
        ReportObject c = text(QStringLiteral("mmCell%1").arg(i), i == 0 ? QRectF(0, 0, 70, 7) : QRectF(70 + (i - 1) * colW, 0, colW, 7),
                              cells.at(i), 10.5, i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        c.frame.visible = true;
        // Only the two amount columns get the money format; the count column stays plain.
        if (i >= 2)
            c.format = DisplayFormat::fromString(QStringLiteral("money:2:"));
        master.objects << c;
    }

    Band &summary = tpl.addBand(BandKind::Summary, 100);
    ReportObject chartObject;
    chartObject.kind = ObjectKind::Chart;
    chartObject.name = QStringLiteral("Chart1");
    chartObject.rect = QRectF(0, 10, w, 90);
    chartObject.chartKind = chart;
    // The chart takes its categories from FLMC and its values from RenCi, the same columns the
    // rows show.
    chartObject.column = QStringLiteral("FLMC");
    chartObject.valueColumn = QStringLiteral("RenCi");
    summary.objects << text(QStringLiteral("mmT1"), QRectF(0, 2, w, 7), QString(), 12, Qt::AlignCenter) << chartObject;
    return tpl;
}

QByteArray MakeJpeg(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded at quality 80 into memory, so no file is written.
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

void WritePrintRow(sql::Database &printTemp, const QVariantMap &values)
{
    // Clearing first leaves exactly one row, the one the report reads.
    printTemp.execute(QStringLiteral("DELETE FROM PrintTempTable"));
    const QStringList known = printTemp.columnNames(QStringLiteral("PrintTempTable"));
    QStringList names, marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // An unknown key aborts the test program, naming the column, rather than failing later
        // inside SQL.
        if (!known.contains(it.key(), Qt::CaseInsensitive))
            qFatal("PrintTempTable has no column %s", qPrintable(it.key()));
        names << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    // Names and parameters are appended in the same loop, so they stay paired; QVariantMap orders
    // keys, so {xm, xb} becomes "(xb,xm) VALUES (?,?)".
    printTemp.execute(QStringLiteral("INSERT INTO PrintTempTable (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
                      params);
}

} // namespace testing
