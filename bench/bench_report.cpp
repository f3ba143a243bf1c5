// Preparing an A4 examination report with 16 photos of 1920×1080 and a one-page findings text,
// and writing it as PDF.

#include "bench/BenchMain.h"
#include "common/Helpers.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportTemplate.h"
#include "platform/sql/ResultSet.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace report;

namespace {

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

sql::ResultSet printRow()
{
    sql::ResultSet rs;
    rs.columns = QStringList{"jcbh", "xm", "cssj"};
    QString html;
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<p>双乳皮温基本对称，血管走行自然，未见明显异常高热区。左乳外上象限见片状稍高温区，边界欠清。</p>");
    QVariantList row{"E0001", QStringLiteral("张三"), html};
    for (int k = 1; k <= 16; ++k) {
        rs.columns << QStringLiteral("photo%1").arg(k);
        row << photo(k);
    }
    rs.rows << row;
    return rs;
}

void BM_PrepareAndWritePdf(benchmark::State &state)
{
    const ReportTemplate tpl = examTemplate();
    const sql::ResultSet row = printRow();
    qsizetype size = 0;
    int pages = 0;
    for (auto _ : state) {
        const PreparedReport prepared = prepareReport(tpl, row);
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
BENCHMARK(BM_PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
