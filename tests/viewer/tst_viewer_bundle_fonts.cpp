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
        QString fonts;
        QVERIFY2(checkedReport(QStringLiteral("患者%1，右乳正常，%2").arg(rare, foreign), &fonts), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("TarnixReport")), qPrintable(fonts));
    }

    // The bundle's faces bring their bold outlines to the report's bold text, and the rarer
    // ideographs they draw beyond U+FFFF read back from the PDF.
    void boldAndCharactersBeyondBmpFromTheBundle()
    {
        QString fonts;
        QVERIFY2(checkedReport(QStringLiteral("患者张𠀋明，右乳正常𤉖"), &fonts), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("TarnixReportSerif-Bold")), qPrintable(fonts));
    }

private:
    // Prints the viewer's report of `findings` through the preview; whether it is painted and its
    // PDF reads back the findings. `out` is the PDF's font list (pdffonts), or what went wrong.
    bool checkedReport(const QString &findings, QString *out)
    {
        testing::PrintFixture p(1, 1);
        p.w->reCSSJ->setPlainText(findings);
        p.w->show();

        testing::PaintingPreview preview(p.f.folder.path());
        Services().reportPreview = &preview;
        p.w->activateWindow();
        if (!QTest::qWaitForWindowActive(p.w)) {
            *out = QStringLiteral("the window did not become active");
            return false;
        }
        QTest::keyClick(p.w, Qt::Key_F4);
        if (preview.shown.size() != 1) {
            *out = QStringLiteral("%1 reports shown").arg(preview.shown.size());
            return false;
        }
        testing::ReportTextCase text{"bundle", findings, {}, {}, findings, 1};
        *out = testing::PaintedReportProblem(preview.shown.first(), text);
        if (!out->isEmpty())
            return false;
        *out = testing::PopplerOutput(QStringLiteral("pdffonts"), {preview.shown.first().pdf});
        return true;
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
