/*
 * Runs one examination through the main-window fixture on staged install files. It registers an
 * exam and adds each photo with a caption, a selection and a body-surface position mark, then
 * fills the findings, diagnosis and advice fields. Four reports are produced from keys and buttons
 * into a painting preview that replaces the preview service. Each report is then judged against
 * its text case by PaintedReportProblem.
 */
#include "common/Helpers.h"
#include "common/imaging/PositionMarks.h"
#include "common/imaging/ThumbStripModel.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/PaintedReports.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/reports/UReportPanel.h"

#include <QDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// Reports as the user sees them: F4, F5 and the annotated reports of an examination printed from
// the main window of a new installation, each shown in the real preview window, every page
// painted there and the report saved as PDF.
class TestPrintingPainted : public QObject
{
    Q_OBJECT

private slots:
    // The report faces and the names "宋体" and "黑体" stand for, as each program installs them.
    void initTestCase() { InstallFontSubstitutions(); }

    // Rows come from AddReportTextRows and give an index into ReportTextCases and a photo count.
    void everyReportPaintsAndSaves_data() { testing::AddReportTextRows(); }
    void everyReportPaintsAndSaves()
    {
        QFETCH(int, textCase);
        QFETCH(int, photos);
        const testing::ReportTextCase text = testing::ReportTextCases().at(textCase);
        testing::MainWindowFixture f;
        QVERIFY(f.folder.stageInstallFiles());
        f.main->recordCommands->registerExam();
        const QString jcbh = f.main->FCurrentExamNo;
        QVERIFY(!jcbh.isEmpty());
        f.main->settings.UseRepImageFlag = 1;
        // An empty hospital in the case keeps the fixture's own unit name.
        if (!text.hospital.isEmpty())
            f.main->settings.UnitName = text.hospital;

        const QString picDir = f.main->imgEMV1->picDir();
        QVERIFY(QDir().mkpath(picDir));
        // The marker folder holds the body picture that each position mark refers to by file name.
        const QString markers = f.folder.file(QStringLiteral("标注图片"));
        QVERIFY(QDir().mkpath(markers));
        QImage body(200, 300, QImage::Format_RGB32);
        body.fill(Qt::white);
        QVERIFY(body.save(QDir(markers).filePath(QStringLiteral("体表.jpg")), "JPG", 100));
        ThumbStripModel *strip = f.main->imgEMV1->strip();
        for (int k = 1; k <= photos; ++k) {
            QImage image(320, 240, QImage::Format_RGB32);
            // The hue steps 21 degrees per photo, so neighbouring photos differ in colour.
            image.fill(QColor::fromHsv(k * 21 % 360, 200, 120));
            const QString name = QStringLiteral("%1.jpg").arg(k, 2, 10, QLatin1Char('0'));
            QVERIFY(image.save(QDir(picDir).filePath(name), "JPG", 90));
            f.main->imgEMV1->appendImage(QDir(picDir).filePath(name));
            // The caption and the selection go to the thumb just appended, the last in the strip.
            strip->setCaption(strip->count() - 1, QStringLiteral("部位 %1").arg(k));
            strip->select(strip->count() - 1);
            PositionMark m;
            m.x = 10 + 10 * k;
            m.y = 20 + 15 * k;
            m.color = 0x000000FF;
            m.image = QStringLiteral("体表.jpg");
            // Each photo gets one mark on the body picture, offset by k so no two marks coincide.
            SaveImagePositions(f.dm->ADOConMain, jcbh, {name}, m, MarkMode::First);
        }
        f.main->reportPanel->reCSSJ()->setPlainText(text.findings);
        f.main->reportPanel->reCSYJ()->setPlainText(text.diagnosis);
        f.main->reportPanel->reJianYi()->setPlainText(text.advice);

        testing::PaintingPreview preview(f.folder.path());
        Services().reportPreview = &preview;
        // Messages from setup are cleared so only ones raised while printing fail the check.
        f.services.messages.shown.clear();
        QTest::keyClick(f.main.get(), Qt::Key_F4);
        QTest::keyClick(f.main.get(), Qt::Key_F5);
        f.main->mxbPrintA4F->click();
        f.main->mxbPrint16KF->click();
        QVERIFY2(f.services.messages.shown.isEmpty(), qPrintable(f.services.messages.shown.value(0).text));

        // F4, F5 and the two print buttons each show one report, four in all.
        QCOMPARE(preview.shown.size(), 4);
        for (const testing::PaintingPreview::Shown &s : preview.shown) {
            const QString problem = testing::PaintedReportProblem(s, text);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
};

QTEST_MAIN(TestPrintingPainted)
#include "tst_printing_painted.moc"
