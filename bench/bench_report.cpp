// What the user waits for after F4 with 16 chosen photos of 1920×1080 on a main database of
// 100,000 examinations with report texts: the examination's row read, the print row filled
// (the 16 files read, the scratch database written) off the UI thread, the photos decoded on
// the pool from the bytes read while the report is read back, the chosen images recorded, the
// report laid out and written as PDF (standing in for the printer; each photo waited for where
// it is drawn), through the same functions as F4 and with
// the starter template "NA4-16". Its anchor, timed in the same run: a bare PDF writer that reads the same
// 16 files, decodes each at the resolution it prints at on the same pool of threads and draws
// it with the findings text (see PrintFixture::bareWriter).
// BM_PrepareAndWritePdf is the engine's share alone.

#include "bench/AnchorRatio.h"
#include "bench/BenchMain.h"
#include "bench/ClinicDatabase.h"
#include "common/BlankDatabase.h"
#include "common/Services.h"
#include "common/printing/ReportPrinting.h"
#include "common/templates/StarterTemplates.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/sql/ResultSet.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace report;

namespace {

constexpr int Examinations = 100000;
constexpr int Photos = 16;
const starter::ExamReportStyle Style{PaperSize::A4, true, false};

const QString kFindings = [] {
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("双乳皮温基本对称，血管走行自然，未见明显异常高热区。左乳外上象限见片状稍高温区，边界欠清。\n");
    return text;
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

// Writes each report it is shown as PDF, as the preview's print does.
class PdfPreview final : public ReportPreview
{
public:
    void show(const PreparedReport &report, const QString &title) override
    {
        pdf.clear();
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        writePdf(out, report, title);
        pages = report.pageCount();
    }
    QByteArray pdf;
    int pages = 0;
};

// The main database with the examination printed, its 16 photo files, the scratch database and
// the starter template, as the workstation has them.
struct PrintFixture
{
    QTemporaryDir dir;
    sql::Database main;
    ClinicDatabase clinic{main, dir.filePath(QStringLiteral("DATA.qvd")), Examinations, 100, 9};
    sql::Database temp;
    QString jcbh;
    PrintRowInput input;
    QString templatePath;

    PrintFixture()
    {
        jcbh = main.scalar(QStringLiteral("SELECT jcbh FROM PatientInfo ORDER BY sID DESC LIMIT 1")).toString();
        input.jcbh = jcbh;
        input.savedRow = readSavedRow();
        input.examDate = QDate::currentDate();
        input.cssj = kFindings;
        input.csyj = QStringLiteral("右乳 高温区");
        input.unitName = QStringLiteral("某市人民医院");
        for (int k = 1; k <= Photos; ++k) {
            const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(k));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(photo(k));
            input.strip.append({path, true, QStringLiteral("部位%1").arg(k)});
        }
        const QString tempPath = dir.filePath(QStringLiteral("PrintTempDB.qvd"));
        CreatePrintTempDatabase(tempPath);
        OpenPrintTemp(temp, tempPath);
        templatePath = dir.filePath(QStringLiteral("NA4-16.frf"));
        TemplateFile::save(starter::examReport(Style, Photos), templatePath);
    }

    // The examination's row as last saved: the print row is filled from it.
    sql::ResultSet readSavedRow()
    {
        return main.select(QStringLiteral("SELECT * FROM PatientInfo WHERE jcbh = ? ORDER BY rowid LIMIT 1"),
                           {jcbh});
    }

    // F4 as the main window runs it, from the saved row to the preview.
    void printThroughF4(PdfPreview &preview)
    {
        PrintRowInput row = input;
        row.savedRow = readSavedRow();
        Services().reportPreview = &preview;
        ShowPrintedReport(temp, templatePath, QStringLiteral("报告单"), QStringLiteral("错误，生成报告失败！"), {},
                          nullptr, [&] { SaveSelectedImages(main, jcbh, row.strip); }, &row);
    }

    // The anchor: the same photos and findings through a bare PDF writer. It decodes the 16
    // files side by side on the pool the program decodes on (QtConcurrent's global pool, the
    // calling thread helping), each scaled in the JPEG decoder to the size it prints at, then
    // draws them and the findings into the PDF: no database, no template, no layout engine,
    // nothing the same pages could do without, so no print of these pages can be faster.
    QByteArray bareWriter() const
    {
        const double dots = 600 / 25.4;
        QList<int> photos;
        for (int k = 1; k <= Photos; ++k)
            photos << k;
        const QList<QImage> images = QtConcurrent::blockingMapped(photos, [this](int k) {
            const QRectF box = starter::examPhotoRect(Style, Photos, k);
            QImageReader reader(input.strip.at(k - 1).path);
            const QSize natural = reader.size();
            reader.setScaledSize(natural.scaled(
                QSize(qCeil(box.width() * 240 / 25.4), qCeil(box.height() * 240 / 25.4)), Qt::KeepAspectRatio));
            return reader.read();
        });
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (int k = 1; k <= Photos; ++k) {
            const QRectF box = starter::examPhotoRect(Style, Photos, k).translated(20, 60);
            const QImage &image = images.at(k - 1);
            const QSizeF shown = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(box.topLeft() * dots, shown * dots), image);
        }
        QFont font(QStringLiteral("宋体"));
        font.setPointSizeF(10.5);
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(20, 190) * dots, QSizeF(170, 80) * dots), Qt::TextWordWrap, kFindings);
        painter.end();
        return pdf;
    }
};

std::unique_ptr<PrintFixture> fixture;

void BM_PrintPath(benchmark::State &state)
{
    PdfPreview preview;
    qsizetype anchorSize = 0;
    RunAgainstAnchor(
        state, [&] { fixture->printThroughF4(preview); },
        [&] { anchorSize = fixture->bareWriter().size(); });
    // A print that failed shows an error box, not a report: no figure then.
    if (preview.pages == 0)
        state.SkipWithError("the report was not shown");
    state.counters["pdf_kB"] = double(preview.pdf.size()) / 1024;
    state.counters["anchor_pdf_kB"] = double(anchorSize) / 1024;
    state.counters["pages"] = preview.pages;
}
BENCHMARK(BM_PrintPath)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

void BM_FillPrintRow(benchmark::State &state)
{
    for (auto _ : state)
        FillPrintTemp(fixture->temp, fixture->input);
}
BENCHMARK(BM_FillPrintRow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PrepareAndWritePdf(benchmark::State &state)
{
    const ReportTemplate tpl = starter::examReport(Style, Photos);
    sql::ResultSet row;
    row.columns = QStringList{"jcbh", "xm", "cssj"};
    QVariantList values{"E0001", QStringLiteral("张三"), kFindings};
    for (int k = 1; k <= Photos; ++k) {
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
