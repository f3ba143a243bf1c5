// What the user waits for after F4 with 16 chosen photos of 1920×1080 and a one-page findings
// text: the fill of the print row (reading the 16 files, writing the scratch database file),
// the row read back, the preparation of the A4 16-photo report and the PDF. The preview window
// and the printer are left out; BM_PrepareAndWritePdf is the engine's share alone.

#include "bench/BenchMain.h"
#include "common/BlankDatabase.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/sql/ResultSet.h"
#include "common/printing/ReportPrinting.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace report;

namespace {

const QString kFindings = [] {
    QString html;
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<p>双乳皮温基本对称，血管走行自然，未见明显异常高热区。左乳外上象限见片状稍高温区，边界欠清。</p>");
    return html;
}();

QByteArray photo(int k)
{
    // A photo-like picture (gradients and noise compress like a real one, a flat fill does not).
    QImage image(1920, 1080, QImage::Format_RGB32);
    quint32 seed = 2654435761u * quint32(k);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            line[x] = qRgb((x / 8 + k * 30 + noise) & 0xff, (y / 5 + noise) & 0xff, ((x + y) / 12) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

ReportTemplate examTemplate()
{
    ReportTemplate tpl;
    const double w = tpl.page.contentRect().width();
    Band &band = tpl.addBand(BandKind::MasterData, 250);
    for (int k = 0; k < 16; ++k) {
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.name = QStringLiteral("Picture%1").arg(k + 1);
        pic.column = QStringLiteral("photo%1").arg(k + 1);
        pic.rect = QRectF((k % 4) * w / 4 + 1, 20 + (k / 4) * 28, w / 4 - 2, 26);
        band.objects << pic;
    }
    ReportObject findings;
    findings.kind = ObjectKind::RichText;
    findings.name = QStringLiteral("mmCSSJ");
    findings.column = QStringLiteral("cssj");
    findings.rect = QRectF(0, 140, w, 20);
    ReportObject name;
    name.text = QStringLiteral("姓名：[xm]  检查编号：[jcbh]");
    name.rect = QRectF(0, 0, w, 8);
    band.objects << findings << name;
    return tpl;
}

// Sixteen photo files on disk and the scratch database, as the workstation has them.
struct PrintFixture
{
    QTemporaryDir dir;
    PrintRowInput input;
    QString tempPath;
    QString templatePath;

    PrintFixture()
    {
        input.jcbh = QStringLiteral("20261212-000001");
        input.savedRow.columns = {QStringLiteral("jcbh"), QStringLiteral("xm")};
        input.savedRow.rows = {{input.jcbh, QStringLiteral("张三")}};
        input.examDate = QDate(2026, 12, 12);
        input.cssj = kFindings;
        for (int k = 1; k <= 16; ++k) {
            const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(k));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(photo(k));
            input.strip.append({path, true, QStringLiteral("图%1").arg(k)});
        }
        tempPath = dir.filePath(QStringLiteral("PrintTempDB.qvd"));
        CreatePrintTempDatabase(tempPath);
        templatePath = dir.filePath(QStringLiteral("A4-16.frf"));
        TemplateFile::save(examTemplate(), templatePath);
    }
};

std::unique_ptr<PrintFixture> fixture;

void BM_PrintPath(benchmark::State &state)
{
    sql::Database temp;
    OpenPrintTemp(temp, fixture->tempPath);
    qsizetype size = 0;
    int pages = 0;
    for (auto _ : state) {
        FillPrintTemp(temp, fixture->input);
        const PreparedReport prepared = PreparePrintedReport(temp, fixture->templatePath);
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        writePdf(out, prepared, QStringLiteral("报告单"));
        size = pdf.size();
        pages = prepared.pageCount();
    }
    state.counters["pdf_kB"] = double(size) / 1024;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintPath)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FillPrintRow(benchmark::State &state)
{
    sql::Database temp;
    OpenPrintTemp(temp, fixture->tempPath);
    for (auto _ : state)
        FillPrintTemp(temp, fixture->input);
}
BENCHMARK(BM_FillPrintRow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PrepareAndWritePdf(benchmark::State &state)
{
    const ReportTemplate tpl = examTemplate();
    sql::ResultSet row;
    row.columns = QStringList{"jcbh", "xm", "cssj"};
    QVariantList values{"E0001", QStringLiteral("张三"), kFindings};
    for (int k = 1; k <= 16; ++k) {
        row.columns << QStringLiteral("photo%1").arg(k);
        values << photo(k);
    }
    row.rows << values;
    for (auto _ : state) {
        const PreparedReport prepared = prepareReport(tpl, row);
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        writePdf(out, prepared, QStringLiteral("报告单"));
        benchmark::DoNotOptimize(pdf.size());
    }
}
BENCHMARK(BM_PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    const int rc = RunWidgetBenchmarks(argc, argv, [] { fixture = std::make_unique<PrintFixture>(); });
    fixture.reset();
    return rc;
}
