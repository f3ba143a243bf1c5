/*
 * Builds the starter report templates and serialises them to XML. Each template is an exam report
 * with a photo grid, for A4 or B5 paper, with or without photo captions, and plain or with a
 * marker picture beside the photos. layouts lists eight prefix families, each with its allowed
 * photo counts and a builder bound to a style. templateFiles runs every builder for every count
 * and adds the workload templates. examReport places the photos through examPhotoRect, which asks
 * gridFor for the largest 4:3 cell that fits beside the marker and within the height kFixedHeight
 * leaves, so the page and the grid depend on the same constants.
 */
#include "common/templates/StarterTemplates.h"

#include "platform/report/TemplateFile.h"

#include <cmath>

namespace starter {

using namespace report;

namespace {

// The largest photo count a plain layout is built for; annotated layouts stop at five.
constexpr int kMaxPhotos = 16;
constexpr double kGap = 2;          // between photo cells, mm
constexpr double kCaption = 5;      // the name line under a photo
constexpr double kMaxPhotoWidth = 120;
constexpr double kLineHeight = 6;   // one line of 10.5 pt text with its padding
// Everything on the page but the photos, at its designed height: title, patient lines, the
// three texts, the doctor's line, the footer and the space between them.
constexpr double kFixedHeight = 146;

// text() gives every text object kSong; examReport switches the two title lines to kHei.
const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");

PageSetup pageOf(PaperSize paper)
{
    PageSetup page;
    page.paper = paper;
    // A4 gets wider margins than the B5 paper of the 16K layouts. The margins change both the body
    // width and the height the photo grid may use.
    page.margins = paper == PaperSize::A4 ? Margins{12, 10, 12, 10} : Margins{10, 8, 10, 8};
    return page;
}

// Builds a text object in kSong whose content may carry bracketed fields, such as "姓名：[xm]". The
// name stays empty unless one is given.
ReportObject text(const QRectF &rect, const QString &content, double size = 10.5,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const QString &name = {})
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.font.family = kSong;
    o.font.pointSize = size;
    o.alignment = align;
    return o;
}

// A horizontal rule: a zero-height rect from x 0 to width at y, drawn with the frame width as its
// thickness.
ReportObject line(double y, double width, double thickness = 0.3)
{
    ReportObject o;
    o.kind = ObjectKind::Line;
    o.rect = QRectF(0, y, width, 0);
    o.frame.width = thickness;
    return o;
}

// The largest 4:3 cell for n photos in a grid of at most `width` × `height`.
struct Grid
{
    int columns = 1, rows = 0;
    double cellWidth = 0, cellHeight = 0; // the photo's cell, caption not included
};

// Tries every column count from 1 to photos, each with the rows it needs, and keeps the widest
// cell. Example: 4 photos in 186 × 100 with a 5 caption. One column gives 24.5, two give min(92,
// 58.67) → 58.5, three give 58.5 again and four give 45. Only a strictly wider cell replaces the
// best, so the result is 2 × 2 cells of 58.5 × 43.875.
Grid gridFor(int photos, double width, double height, double caption)
{
    Grid best;
    // With no photos, rows stays 0 and the cell stays empty; gridHeight reads rows 0 as no grid.
    if (photos <= 0)
        return best;
    for (int c = 1; c <= photos; ++c) {
        const int r = (photos + c - 1) / c;
        const double byWidth = (width - (c - 1) * kGap) / c;
        // The row's height less its caption is the photo's height, and times 4/3 turns that into
        // the width of a 4:3 photo.
        const double byHeight = ((height - (r - 1) * kGap) / r - caption) * 4 / 3;
        // Whole half millimetres keep the files' numbers short.
        const double w = std::floor(std::min({byWidth, byHeight, kMaxPhotoWidth}) * 2) / 2;
        // A cell must be wider by more than rounding noise, so on a tie the fewer columns win.
        if (w > best.cellWidth + 1e-9) {
            best.columns = c;
            best.rows = r;
            best.cellWidth = w;
            best.cellHeight = w * 3 / 4;
        }
    }
    return best;
}

double bodyWidth(const ExamReportStyle &style)
{
    return pageOf(style.paper).contentRect().width();
}

// The annotated report's marker picture: a third of the body wide, somewhat taller than wide
// as body diagrams are, or as tall as the photos beside it.
double markerWidth(const ExamReportStyle &style)
{
    // Floored to whole millimetres. It is zero for plain layouts, so photosLeft and the grid width
    // are unchanged for them.
    return style.annotated ? std::floor(bodyWidth(style) / 3) : 0;
}

double photosLeft(const ExamReportStyle &style)
{
    // Two gaps separate the marker from the first photo column.
    return style.annotated ? markerWidth(style) + 2 * kGap : 0;
}

Grid examGrid(const ExamReportStyle &style, int photos)
{
    // The page's content height less the fixed part of the page is what the photo grid may fill.
    const double height = pageOf(style.paper).contentRect().height() - kFixedHeight;
    return gridFor(photos, bodyWidth(style) - photosLeft(style), height, style.imageNames ? kCaption : 0);
}

// The grid's top inside the master band, just below the rule drawn at 21 after the patient lines.
constexpr double kGridTop = 24;

double gridHeight(const ExamReportStyle &style, int photos)
{
    const Grid g = examGrid(style, photos);
    if (g.rows == 0)
        return 0;
    const double caption = style.imageNames ? kCaption : 0;
    // Rows of photo plus caption, with a gap between rows and none after the last. Two rows of
    // 43.875 with captions give 2 × 48.875 + 2 = 99.75.
    return g.rows * (g.cellHeight + caption) + (g.rows - 1) * kGap;
}

} // namespace

QString Layout::fileName(int count) const
{
    // For example, prefix "NA4-" with 3 photos gives "NA4-3.frf".
    return prefix + QString::number(count) + QStringLiteral(".frf");
}

QRectF examPhotoRect(const ExamReportStyle &style, int photos, int k)
{
    const Grid g = examGrid(style, photos);
    // k counts from 1, and i is its place in row-major order.
    const int i = k - 1;
    const int row = i / g.columns;
    // The last row, when it is short, is centred like the others.
    const int inRow = std::min(g.columns, photos - row * g.columns);
    const double rowWidth = inRow * g.cellWidth + (inRow - 1) * kGap;
    // Each row is centred in the width to the right of the marker. With 5 photos in 3 columns, the
    // second row holds 2, so its rowWidth is two cells and one gap, and it starts half the
    // leftover space further in.
    const double left = photosLeft(style) + (bodyWidth(style) - photosLeft(style) - rowWidth) / 2;
    const double caption = style.imageNames ? kCaption : 0;
    // Rows are spaced by the cell, the caption and a gap; examReport adds the caption box right
    // under this rect.
    return QRectF(left + (i % g.columns) * (g.cellWidth + kGap),
                  kGridTop + row * (g.cellHeight + caption + kGap), g.cellWidth, g.cellHeight);
}

ReportTemplate examReport(const ExamReportStyle &style, int photos)
{
    ReportTemplate tpl;
    tpl.page = pageOf(style.paper);
    const double w = bodyWidth(style);

    // The title band is 22 high: the hospital name, the report title and a 0.5 rule at its bottom.
    Band &title = tpl.addBand(BandKind::ReportTitle, 22);
    ReportObject hospital = text(QRectF(0, 0, w, 10), QStringLiteral("[hospital]"), 18, Qt::AlignCenter,
                                 QStringLiteral("mmHospital"));
    hospital.font.family = kHei;
    hospital.font.bold = true;
    ReportObject reportTitle = text(QRectF(0, 11, w, 8), QStringLiteral("[report_title]"), 14, Qt::AlignCenter,
                                    QStringLiteral("mmTitle"));
    reportTitle.font.family = kHei;
    title.objects << hospital << reportTitle << line(21, w, 0.5);

    // The height starts at 0 and is set at the end from the last line placed.
    Band &master = tpl.addBand(BandKind::MasterData, 0);
    // Two lines of patient fields in four columns, then the clinical diagnosis.
    const double columns[] = {0, 0.24 * w, 0.42 * w, 0.62 * w, w};
    const QStringList firstLine{QStringLiteral("姓名：[xm]"), QStringLiteral("性别：[xb]"),
                                QStringLiteral("年龄：[nl][nldw]"), QStringLiteral("检查编号：[jcbh]")};
    const QStringList secondLine{QStringLiteral("科别：[sqks]"), QStringLiteral("诊别：[zb]"),
                                 QStringLiteral("床号：[cwh]"), QStringLiteral("检查日期：[jcsj]")};
    // Object names pair with the fields in order: the first four with firstLine, and the next four
    // with secondLine through names[4 + i].
    const QStringList names{QStringLiteral("mmName"), QStringLiteral("mmSex"), QStringLiteral("mmAge"),
                            QStringLiteral("mmNo"), QStringLiteral("mmDept"), QStringLiteral("mmZB"),
                            QStringLiteral("mmBed"), QStringLiteral("mmDate")};
    for (int i = 0; i < 4; ++i) {
        const double x = columns[i], cw = columns[i + 1] - columns[i];
        master.objects << text(QRectF(x, 0, cw, kLineHeight), firstLine[i], 10.5, Qt::AlignLeft | Qt::AlignVCenter,
                               names[i]);
        ReportObject second = text(QRectF(x, 7, cw, kLineHeight), secondLine[i], 10.5,
                                   Qt::AlignLeft | Qt::AlignVCenter, names[4 + i]);
        // Only the examination date, in the second line's fourth column, gets a date format.
        if (i == 3)
            second.format = DisplayFormat::fromString(QStringLiteral("date:yyyy-MM-dd"));
        master.objects << second;
    }
    ReportObject clinical = text(QRectF(0, 14, w, kLineHeight), QStringLiteral("临床诊断：[lczd]"), 10.5,
                                 Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mmLCZD"));
    // Only the clinical diagnosis may grow past its line.
    clinical.growToFit = true;
    master.objects << clinical << line(21, w);

    for (int k = 1; k <= photos; ++k) {
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = QStringLiteral("Picture%1").arg(k);
        pic.rect = examPhotoRect(style, photos, k);
        // Picture k prints column photok. Its caption, when shown, fills the kCaption strip the
        // grid reserved under it.
        pic.column = QStringLiteral("photo%1").arg(k);
        pic.fit = PictureFit::KeepAspect;
        pic.frame.visible = true;
        pic.frame.width = 0.2;
        master.objects << pic;
        if (style.imageNames)
            master.objects << text(QRectF(pic.rect.left(), pic.rect.bottom(), pic.rect.width(), kCaption),
                                   QStringLiteral("[Tip%1]").arg(k), 9, Qt::AlignCenter,
                                   QStringLiteral("mmTip%1").arg(k));
    }

    double photosHeight = gridHeight(style, photos);
    if (style.annotated) {
        ReportObject marker;
        marker.kind = ObjectKind::Picture;
        marker.name = QStringLiteral("PictureMarker");
        // The marker is at least 1.2 times its width tall, or the photo grid's height when that is
        // more. It prints photo10, which the annotated layouts, with at most five photos, never
        // use for a grid photo.
        marker.rect = QRectF(0, kGridTop, markerWidth(style),
                             std::max(photosHeight, std::floor(markerWidth(style) * 1.2)));
        marker.column = QStringLiteral("photo10");
        marker.fit = PictureFit::KeepAspect;
        marker.frame.visible = true;
        marker.frame.width = 0.2;
        master.objects << marker;
        // The text sections then start below the taller of the marker and the grid.
        photosHeight = marker.rect.height();
    }
    // The 3 of space is added only when something sits in the grid area; with no photos and no
    // marker, the sections start at kGridTop.
    double y = kGridTop + photosHeight + (photos || style.annotated ? 3 : 0);
    const struct
    {
        const char *label, *name, *column;
        double height;
    } sections[] = {{"检查所见：", "mmCSSJ", "cssj", 30},
                    {"诊断意见：", "mmCSYJ", "csyj", 15},
                    {"建议：", "mmJianYi", "JianYi", 10}};
    // Each section is a bold label line with its rich-text column indented 4 below it. y moves on
    // by the label, the body and 2, which is 38, 23 and 18, or 79 in all.
    for (const auto &s : sections) {
        ReportObject label = text(QRectF(0, y, 40, kLineHeight), QString::fromUtf8(s.label));
        label.font.bold = true;
        ReportObject body;
        body.kind = ObjectKind::RichText;
        body.name = QString::fromLatin1(s.name);
        body.rect = QRectF(4, y + kLineHeight, w - 4, s.height);
        body.column = QString::fromLatin1(s.column);
        master.objects << label << body;
        y += kLineHeight + s.height + 2;
    }
    master.objects << line(y, w)
                   << text(QRectF(0, y + 2, 0.34 * w, kLineHeight), QStringLiteral("检查医师：[jcys]"), 10.5,
                           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mmDoctor"))
                   << text(QRectF(0.34 * w, y + 2, 0.33 * w, kLineHeight), QStringLiteral("报告医师："), 10.5,
                           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mmSign"))
                   << text(QRectF(0.67 * w, y + 2, 0.33 * w, kLineHeight), QStringLiteral("报告日期：[DATE]"), 10.5,
                           Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("mmPrintDate"));
    // The band ends with the doctor's line, which sits 2 below the last rule.
    master.height = y + 2 + kLineHeight;

    // The footer band is 8 high: a thin rule, the note at the left in 60 % of the width and the
    // page numbers at the right.
    Band &footer = tpl.addBand(BandKind::PageFooter, 8);
    footer.objects << line(0.5, w, 0.2)
                   << text(QRectF(0, 1.5, w * 0.6, 6), QStringLiteral("[[注]]本报告仅供临床参考。"), 9,
                           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mmNote"))
                   << text(QRectF(w * 0.6, 1.5, w * 0.4, 6), QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"), 9,
                           Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("mmPage"));
    return tpl;
}

const QList<Layout> &layouts()
{
    // Built once: four plain layouts for 0 to kMaxPhotos photos, then the same four annotated for
    // 1 to 5. Each builder holds its own copy of the style.
    static const QList<Layout> all = [] {
        QList<Layout> list;
        const struct
        {
            const char *prefix;
            PaperSize paper;
            bool imageNames;
        } plain[] = {{"A4-", PaperSize::A4, false},
                     {"NA4-", PaperSize::A4, true},
                     {"16K-", PaperSize::B5, false},
                     {"N16K-", PaperSize::B5, true}};
        for (const auto &p : plain) {
            const ExamReportStyle style{p.paper, p.imageNames};
            list.append({QString::fromLatin1(p.prefix), 0, kMaxPhotos,
                         [style](int n) { return examReport(style, n); }});
        }
        // Annotated reports print one to five photos beside the marker picture.
        for (const auto &p : plain) {
            const ExamReportStyle style{p.paper, p.imageNames, true};
            QString prefix = QString::fromLatin1(p.prefix);
            // The F goes after a leading N, so "A4-" becomes "FA4-" and "NA4-" becomes "NFA4-".
            prefix.insert(prefix.startsWith(QLatin1Char('N')) ? 1 : 0, QLatin1Char('F'));
            list.append({prefix, 1, 5, [style](int n) { return examReport(style, n); }});
        }
        return list;
    }();
    return all;
}

QMap<QString, QByteArray> templateFiles()
{
    QMap<QString, QByteArray> files;
    // Every layout is built at every count it allows: 4 × 17 plain files and 4 × 5 annotated
    // files. The workload templates are inserted afterwards, so one with the same name as a layout
    // file would replace it in the map.
    for (const Layout &layout : layouts())
        for (int n = layout.minCount; n <= layout.maxCount; ++n)
            files.insert(layout.fileName(n), TemplateFile::toXml(layout.build(n)));
    const QMap<QString, ReportTemplate> workload = workloadTemplates();
    for (auto it = workload.cbegin(); it != workload.cend(); ++it)
        files.insert(it.key(), TemplateFile::toXml(it.value()));
    return files;
}

} // namespace starter
