// The viewer's reports with the fonts of its bundle, as the launcher of a CD starts it: the
// bundle's font configuration, with the report faces it carries, on a computer with fonts of its
// own.
#include "common/Helpers.h"
#include "platform/report/ReportFonts.h"
#include "tests/support/PaintedReports.h"
#include "tests/viewer/ViewerPrintFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

const QString BundleFonts = QStringLiteral(TARNIX_VIEWER_BUNDLE "/fonts");

} // namespace

class TestViewerBundleFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(BundleFonts + QStringLiteral("/fonts.conf")),
                 "the build collects the viewer bundle");
        report::loadReportFonts(BundleFonts);
        InstallFontSubstitutions();
        QCOMPARE(report::reportFontsFolder(), QDir(BundleFonts).absolutePath());
    }

    // A character the report faces lack is drawn with a face of the computer that has it, and
    // reads back from the PDF: a compatibility ideograph of a name (the report faces leave them
    // out of their character map) and a letter of another script. The report's own text is
    // still drawn in the report faces.
    void charactersTheReportFacesLackComeFromTheComputer()
    {
        const QString rare = QStringLiteral("王﨑");     // U+FA11
        const QString foreign = QStringLiteral("ႠႡ"); // Georgian capitals
        const QString findings = QStringLiteral("患者%1，右乳正常，%2").arg(rare, foreign);
        testing::PrintFixture p(1, 1);
        p.w->reCSSJ->setPlainText(findings);
        p.w->show();

        testing::PaintingPreview preview(p.f.folder.path());
        Services().reportPreview = &preview;
        p.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.w));
        QTest::keyClick(p.w, Qt::Key_F4);
        QCOMPARE(preview.shown.size(), 1);
        testing::ReportTextCase text{"lacking", findings, {}, {}, findings, 1};
        const QString problem = testing::PaintedReportProblem(preview.shown.first(), text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QString fonts = testing::PopplerOutput(QStringLiteral("pdffonts"), {preview.shown.first().pdf});
        QVERIFY2(fonts.contains(QStringLiteral("TarnixReport")), qPrintable(fonts));
    }
};

int main(int argc, char *argv[])
{
    // What the launcher sets: the bundle's font configuration, its cache in the user's cache
    // folder (a fresh one here).
    QTemporaryDir cache;
    qputenv("FONTCONFIG_FILE", QFile::encodeName(BundleFonts + QStringLiteral("/fonts.conf")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    TestViewerBundleFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_bundle_fonts.moc"
