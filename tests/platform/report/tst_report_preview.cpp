#include "common/Helpers.h"
#include "common/Services.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/sql/ResultSet.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/PaintedReports.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

// A three-page report: many rows of the workload template.
PreparedReport threePages()
{
    sql::ResultSet rs;
    rs.columns = QStringList{"FLMC", "RenCi"};
    for (int i = 0; i < 90; ++i)
        rs.rows << QVariantList{QStringLiteral("科室%1").arg(i), i};
    return prepareReport(testing::WorkloadReportTemplate(ChartKind::Bar), rs);
}

QString pageLabel(const ReportPreviewWindow &w)
{
    for (const QLabel *label : w.findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("第")))
            return label->text();
    return {};
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    // A bold text of the size of a hospital name looks bold in the preview as it does in the
    // written PDF (and so on paper): the same line bold above and regular below, each half of
    // the page holding more ink for the bold one in both.
    void largeBoldTextBoldInPreviewAndPdf()
    {
        ReportTemplate tpl;
        Band &title = tpl.addBand(BandKind::ReportTitle, 250);
        for (const bool bold : {true, false}) {
            ReportObject o;
            o.name = bold ? QStringLiteral("mmBold") : QStringLiteral("mmPlain");
            o.rect = QRectF(10, bold ? 20 : 150, 180, 12);
            o.text = QStringLiteral("某某市第一人民医院超声科");
            o.font.family = QStringLiteral("黑体");
            o.font.pointSize = 18;
            o.font.bold = bold;
            title.objects.append(o);
        }
        const PreparedReport report = prepareReport(tpl, sql::ResultSet());
        QTemporaryDir dir;
        testing::PaintingPreview preview(dir.path());
        preview.show(report, QStringLiteral("粗体"));
        QCOMPARE(preview.shown.size(), 1);
        QVERIFY(!preview.shown[0].pdf.isEmpty());
        const QImage painted = preview.shown[0].pageShots.value(0);
        QVERIFY(!painted.isNull());
        const QString png = dir.filePath(QStringLiteral("page"));
        // The PDF's page as big as the preview painted it.
        testing::PopplerOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-scale-to-x"), QString::number(painted.width()),
                                                            QStringLiteral("-scale-to-y"), QStringLiteral("-1"),
                                                            QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                            preview.shown[0].pdf, png});
        const QImage printed(png + QStringLiteral(".png"));
        QVERIFY(!printed.isNull());
        // The ink of the two lines, each in its band of the page, away from the page's edges.
        const auto inkBetween = [](const QImage &page, double top, double bottom) {
            return testing::InkOf(page.copy(int(page.width() * 0.03), int(page.height() * top),
                                            int(page.width() * 0.87), int(page.height() * (bottom - top))));
        };
        // How much darker than the paper a band of the page is: each pixel's share of black
        // summed, which edge smoothing does not change as a count of dark pixels does.
        const auto coverBetween = [](const QImage &page, double top, double bottom) {
            const QImage band = page.copy(int(page.width() * 0.03), int(page.height() * top), int(page.width() * 0.87),
                                          int(page.height() * (bottom - top)));
            double cover = 0;
            for (int y = 0; y < band.height(); ++y)
                for (int x = 0; x < band.width(); ++x)
                    cover += (255 - qGray(band.pixel(x, y))) / 255.0;
            return cover;
        };
        QList<double> heavier; // bold's cover over regular's, in the preview and in the PDF
        for (const auto &[where, page] : {std::pair{"preview", painted}, std::pair{"pdf", printed}}) {
            const int bold = inkBetween(page, 0.03, 0.2);
            const int plain = inkBetween(page, 0.48, 0.65);
            QVERIFY2(plain > 0 && bold * 100 >= plain * 115,
                     qPrintable(QStringLiteral("%1: bold %2, regular %3").arg(QLatin1String(where)).arg(bold).arg(plain)));
            heavier << coverBetween(page, 0.03, 0.2) / coverBetween(page, 0.48, 0.65);
        }
        // The bold printed is the bold previewed: the face's own bold outlines in both, which
        // the PDF embeds, not strokes thickened for the screen and doubled in the PDF.
        qInfo() << "bold over regular: preview" << heavier[0] << "pdf" << heavier[1];
        QVERIFY2(qAbs(heavier[1] / heavier[0] - 1) < 0.1,
                 qPrintable(QStringLiteral("preview %1, pdf %2").arg(heavier[0]).arg(heavier[1])));
        const QString fonts = testing::PopplerOutput(QStringLiteral("pdffonts"), {preview.shown[0].pdf});
        QVERIFY2(fonts.contains(QStringLiteral("TarnixReportSans-Bold")), qPrintable(fonts));
    }

    void windowNavigatesWithinTheReport()
    {
        const PreparedReport report = threePages();
        QCOMPARE(report.pageCount(), 3);
        ReportPreviewWindow w(report, QStringLiteral("工作量统计报表A4"), {});
        QCOMPARE(w.windowTitle(), QStringLiteral("工作量统计报表A4"));
        QCOMPARE(pageLabel(w), QStringLiteral("第 1 页 / 共 3 页"));
        w.previousPage();
        QCOMPARE(w.currentPage(), 0);
        w.nextPage();
        QCOMPARE(pageLabel(w), QStringLiteral("第 2 页 / 共 3 页"));
        w.lastPage();
        w.nextPage();
        QCOMPARE(w.currentPage(), 2);
        QTest::keyClick(&w, Qt::Key_Home);
        QCOMPARE(w.currentPage(), 0);
        QTest::keyClick(&w, Qt::Key_PageDown);
        QCOMPARE(w.currentPage(), 1);

        // The shown page is drawn: the sheet is white with ink on it.
        w.resize(600, 800);
        const QImage shot = w.grab().toImage();
        int white = 0, dark = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const int g = qGray(shot.pixel(x, y));
                white += g > 250;
                dark += g < 60;
            }
        QVERIFY(white > 1000);
        QVERIFY(dark > 50);
    }

    // Opened readable: at its first showing the page fills the window's width, on any size of
    // window, without the user resizing it.
    void firstShowZoomsToPageWidth_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("as opened") << QSize();
        QTest::newRow("small window") << QSize(700, 600);
        QTest::newRow("wide window") << QSize(1260, 980);
    }
    void firstShowZoomsToPageWidth()
    {
        QFETCH(QSize, screen);
        const PreparedReport report = threePages();
        ReportPreviewWindow w(report, QStringLiteral("报告"), {});
        if (screen.isValid())
            w.resize(screen);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        auto *scroll = w.findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        const int room = scroll->viewport()->width();
        const int page = scroll->widget()->width();
        QVERIFY2(page <= room && page >= room - 40,
                 qPrintable(QStringLiteral("page %1 px in a viewport of %2 px").arg(page).arg(room)));
        QVERIFY(room > w.width() / 2);
    }

    void programsPreviewThroughTheServiceSet()
    {
        testing::ScopedServices services;
        const PreparedReport report = threePages();
        ReportPreviewer().show(report, QStringLiteral("报告单"));
        QCOMPARE(services.reportPreview.shown.size(), 1);
        QCOMPARE(services.reportPreview.shown.first().title, QStringLiteral("报告单"));
        QCOMPARE(services.reportPreview.shown.first().report.pageCount(), 3);
    }

    // "保存PDF" starts where a file can be saved, under the report's title: the current folder
    // when it takes files, else the documents folder or home (a disc is the current folder of a
    // viewer started from it).
    void pdfDialogStartsWhereFilesCanBeSaved_data() { testing::StartFolderCase::addRows(); }
    void pdfDialogStartsWhereFilesCanBeSaved()
    {
        const testing::StartFolderCase folders;
        ReportPreviewWindow w(threePages(), QStringLiteral("工作量统计报表A4"), {});
        QString started;
        QString name;
        testing::OnNextModal([&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                started = files->directory().absolutePath();
                name = files->selectedFiles().value(0);
                QVERIFY(!files->grab().isNull());
            }
        });
        w.saveAsPdf();
        QCOMPARE(started, folders.expected());
        QCOMPARE(QFileInfo(name).fileName(), QStringLiteral("工作量统计报表A4.pdf"));
    }
};

QTEST_MAIN(TestReportPreview)
#include "tst_report_preview.moc"
