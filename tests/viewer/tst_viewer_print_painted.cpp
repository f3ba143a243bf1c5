#include "common/Helpers.h"
#include "tests/support/PaintedReports.h"
#include "tests/viewer/ViewerPrintFixture.h"

#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// The viewer's reports as the user sees them: F4, F5 and the annotated reports of an examination
// of a CD, each shown in the real preview window, every page painted there and saved as PDF.
class TestViewerPrintPainted : public QObject
{
    Q_OBJECT

private slots:
    // The report faces and the names "宋体" and "黑体" stand for, as each program installs them.
    void initTestCase() { InstallFontSubstitutions(); }

    void everyReportPaintsAndSaves_data() { testing::AddReportTextRows(); }
    void everyReportPaintsAndSaves()
    {
        QFETCH(int, textCase);
        QFETCH(int, photos);
        const testing::ReportTextCase text = testing::ReportTextCases().at(textCase);
        testing::PrintFixture p(16, photos);
        p.w->reCSSJ->setPlainText(text.findings);
        p.w->reCSYJ->setPlainText(text.diagnosis);
        p.w->reJianYi->setPlainText(text.advice);
        if (!text.hospital.isEmpty())
            p.w->FUnitName = text.hospital;
        p.w->show();

        testing::PaintingPreview preview(p.f.folder.path());
        Services().reportPreview = &preview;
        p.f.messages().shown.clear();
        for (Qt::Key key : {Qt::Key_F4, Qt::Key_F5}) {
            // The function keys are the window's: it is active again once a preview has closed.
            p.w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(p.w));
            QTest::keyClick(p.w, key);
        }
        p.w->mxbPrintA4F->click();
        p.w->mxbPrint16KF->click();
        QVERIFY2(p.f.messages().shown.isEmpty(), qPrintable(p.f.messages().shown.value(0).text));

        QCOMPARE(preview.shown.size(), 4);
        for (const testing::PaintingPreview::Shown &s : preview.shown) {
            const QString problem = testing::PaintedReportProblem(s, text);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
};

QTEST_MAIN(TestViewerPrintPainted)
#include "tst_viewer_print_painted.moc"
