// reportsamples <folder> [--pdf] [--png]
// Writes A4-0.frf … A4-16.frf, NA4-*, 16K-*, N16K-* and the four workload templates into the
// folder; with --pdf also a PDF of each examination template over a sample print row, with
// --png a picture of its first page.

#include "common/Helpers.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/ResultSet.h"
#include "tests/support/ReportSamples.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

using namespace report;

namespace {

// Builds a one-row result set shaped like an examination print row: thirteen text columns, then
// sixteen photoN/TipN pairs, so every template with up to sixteen pictures finds its fields.
sql::ResultSet sampleRow()
{
    sql::ResultSet rs;
    rs.columns = QStringList{"jcbh", "hospital", "report_title", "xm", "xb", "nl", "nldw", "sqks", "jcsj",
                             "cssj", "csyj", "JianYi", "jcys"};
    QVariantList row{"20240601001", QStringLiteral("示例医院"), QStringLiteral("红外热成像检查报告单"),
                     QStringLiteral("张三"), QStringLiteral("女"), 42, QStringLiteral("岁"), QStringLiteral("乳腺科"),
                     "2024-06-01 09:30:00",
                     QStringLiteral("<p>双乳皮温基本对称，血管走行自然，未见明显异常高热区。</p>"),
                     QStringLiteral("<p>双乳未见明显异常。</p>"), QStringLiteral("<p>定期复查。</p>"),
                     QStringLiteral("李医生")};
    // Each k adds a generated 640 x 480 JPEG with hue k * 20 mod 360, e.g. k = 3 gives 60 and k =
    // 16 gives 320, so neighbouring photos differ visibly, plus its caption.
    for (int k = 1; k <= 16; ++k) {
        rs.columns << QStringLiteral("photo%1").arg(k) << QStringLiteral("Tip%1").arg(k);
        row << testing::MakeJpeg(640, 480, QColor::fromHsv(k * 20 % 360, 160, 220)) << QStringLiteral("图%1").arg(k);
    }
    // Column names and values are appended in step inside the loop, so each name lines up with its
    // value by position in the single row.
    rs.rows << row;
    return rs;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: reportsamples <folder> [--pdf] [--png]\n";
        return 2;
    }
    const QDir dir(args.at(1));
    const bool pdf = args.contains(QStringLiteral("--pdf"));
    const bool png = args.contains(QStringLiteral("--png"));
    if (!QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    const sql::ResultSet row = sampleRow();
    sql::ResultSet stats;
    stats.columns = QStringList{"FLMC", "RenCi", "aYSK", "aSJK"};
    // Six department rows for the workload templates: row i counts 3 + 2i visits and sums 120(i+1)
    // and 100(i+1), so the last row holds 13, 720.0 and 600.0.
    for (int i = 0; i < 6; ++i)
        stats.rows << QVariantList{QStringLiteral("科室%1").arg(i + 1), 3 + i * 2, 120.0 * (i + 1), 100.0 * (i + 1)};
    // The template is saved before anything else, so its .frf is on disk even if preparing it
    // throws later. Preparation runs only when a PDF or PNG is wanted, and one prepared report
    // feeds both.
    const auto write = [&](const ReportTemplate &tpl, const QString &name, const sql::ResultSet &data) {
        TemplateFile::save(tpl, dir.filePath(name + QStringLiteral(".frf")));
        if (!pdf && !png)
            return;
        const PreparedReport prepared = prepareReport(tpl, data);
        // A PDF that cannot be written is reported and the run goes on to the next template; the
        // picture is always of page 0.
        if (pdf && !savePdf(dir.filePath(name + QStringLiteral(".pdf")), prepared, name))
            err << "cannot write " << name << ".pdf\n";
        if (png)
            renderPageImage(prepared, 0, 100).save(dir.filePath(name + QStringLiteral(".png")));
    };
    try {
        // Four series of seventeen examination templates, 0 to 16 pictures each: A4 and 16K paper,
        // each without and with named photos, giving 68 files such as NA4-5.
        for (const auto &[prefix, paper, named] : {std::tuple{"A4-", PaperSize::A4, false}, {"NA4-", PaperSize::A4, true},
                                                   {"16K-", PaperSize::K16, false}, {"N16K-", PaperSize::K16, true}}) {
            for (int n = 0; n <= 16; ++n) {
                write(testing::ExamReportTemplate(n, paper, named), QString::fromLatin1(prefix) + QString::number(n), row);
            }
        }
        // The bar chart adds no suffix to the name and the pie chart adds its own word, each on A4
        // and 16K, giving four workload templates.
        for (const auto &[kind, chart] : {std::pair{"", ChartKind::Bar}, {"饼状图", ChartKind::Pie}})
            for (const auto &[paperName, paper] : {std::pair{"A4", PaperSize::A4}, {"16K", PaperSize::K16}})
                write(testing::WorkloadReportTemplate(chart, paper),
                      QStringLiteral("工作量统计报表") + QString::fromUtf8(kind) + QString::fromLatin1(paperName), stats);
    } catch (const ReportError &e) {
        // Any ReportError from saving, preparing or rendering ends the run with 1; files already
        // written stay in the folder.
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
