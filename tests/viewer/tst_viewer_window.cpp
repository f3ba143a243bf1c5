// The viewer's window on a CD folder: the description screen, clearing marks, the clip player
// and the preview, colours, and a whole session on a read-only copy.

#include "common/imaging/FittedImageView.h"
#include "common/imaging/UImgPosFlag.h"
#include "common/stats/UGZLTJ.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/video/ClipPlayer.h"
#include "platform/video/VideoWidget.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/WinColor.h"
#include "common/ReportText.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/UExamCDDesc.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace testing;

// Each _data function adds rows by column name, and QTest runs its matching test once for each
// row; the declaration order below is the order QTest runs the slots in.
class TestViewerWindow : public QObject
{
    Q_OBJECT
private slots:
    void descriptionAtStart();
    void descriptionText_data();
    void descriptionText();
    void clearMarks_data();
    void clearMarks();
    void markScreenOnlyShows();
    void imagePosTableCreatedWhenMissing();
    void missingClip();
    void clipPlaysAndAThumbnailStopsIt();
    void previewIndexStartsAfreshPerExamination();
    void hugeFindingsDoNotFreezeTheWindow();
    void coloursComeBackAtTheNextStart();
    void readOnlyFolderWorksWithoutErrorBoxes();
    void closingAsks();
    void statisticsCountEveryExamination();
};

void TestViewerWindow::descriptionAtStart()
{
    // Runs the start twice, without and then with a description file, and builds a new fixture on
    // each pass so that nothing carries over between the two cases.
    for (bool present : {false, true}) {
        ViewerFixture f;
        f.addStandardExams();
        if (present)
            f.cd.writeDescription(QString());
        TFrmMain &w = f.start();
        // The description screen is shown exactly once when the file exists, even when it is
        // empty, and not at all when the file is absent.
        QCOMPARE(f.descriptionsShown, present ? 1 : 0);
        // In both cases the window opens on examination 20240315-000001.
        QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000001"));
    }
}

void TestViewerWindow::descriptionText_data()
{
    QTest::addColumn<QByteArray>("bytes"); // file content; "-" for no file
    QTest::addColumn<QString>("shown");

    // With no file, the screen shows a fixed notice instead of an empty box.
    QTest::newRow("none") << QByteArray("-") << QStringLiteral("本光盘在制作时没有添加内容说明。");
    // A file that exists but is empty shows nothing, not the notice.
    QTest::newRow("empty") << QByteArray() << QString();
    // GB18030 bytes of "检查资料" and "共 3 位", lines ended by CR LF, LF and CR.
    QTest::newRow("lines") << QByteArray("\xbc\xec\xb2\xe9\xd7\xca\xc1\xcf\r\n\xb9\xb2 3 \xce\xbb\nA\rB")
                           << QStringLiteral("检查资料\n共 3 位\nA\nB");
}

void TestViewerWindow::descriptionText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    TestAppFolder folder;
    // The "-" row writes no file, so FormShow takes the missing-file path.
    if (bytes != "-") {
        QFile file(CDDescriptionPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TFrmExamCDDesc desc;
    desc.FormShow();
    // Each line ending, whether CR LF, LF or a lone CR, becomes a single newline.
    QCOMPARE(desc.mmDesc->toPlainText(), shown);
    QVERIFY(desc.mmDesc->isReadOnly());
    QCOMPARE(desc.windowTitle(), QStringLiteral("Corvalen工作站光盘浏览 - 光盘说明"));
}

void TestViewerWindow::clearMarks_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message"); // the one box shown, "" for none
    QTest::addColumn<int>("marksLeft");   // of the examination's three

    // With nothing selected, only the prompt to select appears, the queued answer goes unused, and
    // all three marks stay.
    QTest::newRow("none selected") << 0 << int(ui::Yes) << QStringLiteral("请选择需要清除标注的图片。") << 3;
    // A single picture is cleared at once, without a confirmation box.
    QTest::newRow("one, no question") << 1 << int(ui::No) << QString() << 2;
    // Clearing several pictures asks first, and the count appears in the question; answering No
    // keeps every mark.
    QTest::newRow("three, declined") << 3 << int(ui::No)
                                     << QStringLiteral("您真的要清除选中的 3 张图片的标注吗？") << 3;
    QTest::newRow("three, confirmed") << 3 << int(ui::Yes)
                                      << QStringLiteral("您真的要清除选中的 3 张图片的标注吗？") << 0;
}

void TestViewerWindow::clearMarks()
{
    QFETCH(int, selected);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(int, marksLeft);

    ViewerFixture f;
    f.addStandardExams();
    // Marks of another examination with the same file names stay.
    f.add({"20240310-000009", "2024-03-10", "1", {"b1.jpg", "b2.jpg", "b3.jpg"}, {}});
    TFrmMain &w = f.start();
    // Checked first so that the marks counted at the end belong to the examination on screen.
    QCOMPARE(w.FCurrentExamNo, QStringLiteral("20240315-000001"));
    ThumbStripModel *strip = w.imgEMV1->strip();
    for (int row = 0; row < selected; ++row)
        strip->click(row, Qt::ControlModifier);
    QCOMPARE(strip->selectedCount(), selected);
    // The answer is queued before the key press because the fake message service hands it out when
    // a box is shown.
    f.messages().answers.enqueue(answer);

    w.imgEMV1->setFocus();
    // Ctrl+M on the focused strip runs the clear-marks command.
    QTest::keyClick(w.imgEMV1, Qt::Key_M, Qt::ControlModifier);

    if (message.isEmpty()) {
        QVERIFY(f.messages().shown.isEmpty());
    } else {
        QCOMPARE(f.messages().shown.size(), 1);
        QCOMPARE(f.messages().shown.first().text, message);
    }
    QCOMPARE(CountMarks(f.databasePath(), QStringLiteral("20240315-000001")), marksLeft);
    // The other examination's three marks survive every row, so the delete is keyed by examination
    // as well as by file name.
    QCOMPARE(CountMarks(f.databasePath(), QStringLiteral("20240310-000009")), 3);
}

void TestViewerWindow::markScreenOnlyShows()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    QVERIFY(!w.mxbImgPosFlag->isHidden());
    int shown = 0;
    QString image;
    PositionMark drawn, afterClick;
    // The runner takes the place of showing the mark screen. It records what the screen loaded,
    // simulates a click, and returns MarkAll to show that the return value changes nothing.
    w.setMarkScreenRunner([&](TFrmImgPosFlag &screen) -> int {
        ++shown;
        screen.show();
        image = screen.FCurrentImage;
        drawn = screen.chosenMark();
        screen.imgFlagMouseDown(Qt::LeftButton, QPoint(5, 5));
        afterClick = screen.chosenMark();
        return TFrmImgPosFlag::MarkAll;
    });
    w.imgEMV1->setFocus();
    // With nothing selected, the command only warns and never reaches the runner.
    w.imgEMV1->mtImgPosFlag->trigger();
    QCOMPARE(shown, 0);
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().text, QStringLiteral("请先选择需要进行标注的图片！"));

    // The database bytes are captured so the test can show that this path writes nothing.
    const QByteArray before = f.databaseBytes();
    w.imgEMV1->strip()->click(1);
    w.imgEMV1->mtImgPosFlag->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(image, w.imgEMV1->strip()->filePath(1));
    // The stored mark is drawn and cannot be moved.
    QCOMPARE(drawn.image, QStringLiteral("圆形.jpg"));
    QCOMPARE(drawn.x, 100);
    QCOMPARE(drawn.y, 80);
    // A left click at (5, 5) does not move the mark; it stays at x 100.
    QCOMPARE(afterClick.x, 100);
    QCOMPARE(f.databaseBytes(), before); // nothing stored, whatever the screen returns
    // The second trigger shows no further box, so the count stays at the earlier warning.
    QCOMPARE(f.messages().shown.size(), 1);
}

void TestViewerWindow::imagePosTableCreatedWhenMissing()
{
    ViewerFixture f;
    f.addStandardExams();
    // The image-position table is removed from the disc database before start; start-up recreates
    // it without showing any box.
    f.cd.dropImagePosTable();
    f.start();
    QVERIFY(TableExists(QStringLiteral("PatientImagePos")));
    QVERIFY(f.messages().shown.isEmpty());
}

void TestViewerWindow::missingClip()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    QCOMPARE(w.lvVideo->topLevelItemCount(), 1);
    // The clip is deleted after start, so the list still holds its entry and playing reaches the
    // missing-file branch.
    QVERIFY(QFile::remove(w.CurrentVideoDir + QStringLiteral("/b.avi")));
    w.lvVideo->setCurrentItem(w.lvVideo->topLevelItem(0));
    w.mtPlayVideo->trigger();
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().kind, ui::MessageKind::Info);
    QCOMPARE(f.messages().shown.first().text, QStringLiteral("错误，视频文件： b.avi 不存在！"));
    // After the missing-file message, nothing is opened and the video view stays hidden.
    QVERIFY(!w.player->isOpen());
    QVERIFY(w.vg1->isHidden());
}

void TestViewerWindow::clipPlaysAndAThumbnailStopsIt()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    // Shown so that the video widget can become visible and paint frames.
    w.show();
    // Nothing selected: nothing plays, nothing is said.
    w.lvVideo->setCurrentItem(nullptr);
    w.mtPlayVideo->trigger();
    QVERIFY(!w.player->isOpen());

    w.lvVideo->setCurrentItem(w.lvVideo->topLevelItem(0));
    // Return on the list plays the current clip, just as the play command does.
    QTest::keyClick(w.lvVideo, Qt::Key_Return);
    QVERIFY2(w.player->isOpen(), qPrintable(w.player->lastError()));
    QVERIFY(w.vg1->isVisible());
    // Frames arrive asynchronously, so the first frame and the position slider's range are each
    // awaited for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!w.vg1->frame().isNull(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.TBVideoPosition->maximum() > 0, 10000);
    QVERIFY(f.messages().shown.isEmpty());

    // Choosing a picture brings it to the front: the clip stops and its view goes.
    const QRect cell = w.imgEMV1->visualRect(w.imgEMV1->model()->index(1, 0));
    // A real mouse click on the centre of row 1's cell goes through the view's normal selection
    // handling.
    QTest::mouseClick(w.imgEMV1->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!w.player->isOpen());
    QVERIFY(w.vg1->isHidden());
    QCOMPARE(w.FPreviewIndex, 1);
    QVERIFY(!w.imgPreView->image().isNull());
}

void TestViewerWindow::previewIndexStartsAfreshPerExamination()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    // No picture is previewed at start, so the index begins at -1.
    QCOMPARE(w.FPreviewIndex, -1);
    w.imgEMV1ImageSelect(2);
    QCOMPARE(w.FPreviewIndex, 2);
    // F8 moves to another examination, which resets the index to -1 and clears the preview image.
    w.actF8->trigger();
    QCOMPARE(w.FPreviewIndex, -1);
    QVERIFY(w.imgPreView->image().isNull());
    // Hovering the first thumbnail of the new examination previews it at once.
    w.imgEMV1Hover(0);
    QCOMPARE(w.FPreviewIndex, 0);
    QVERIFY(!w.imgPreView->image().isNull());
}

// Findings of one 6 MB word on a disc: the window opens on that examination, paints, and steps on.
void TestViewerWindow::hugeFindingsDoNotFreezeTheWindow()
{
    ViewerFixture f;
    CdExam exam;
    exam.jcbh = QStringLiteral("20240315-000001");
    exam.jcsj = QStringLiteral("2024-03-15");
    exam.zt1 = QStringLiteral("1");
    // 6 × 1024 × 1024 = 6,291,456 copies of a single letter, with no space at which a line could
    // break.
    exam.findings = QString(6 * 1024 * 1024, QLatin1Char('w'));
    f.cd.addExam(exam);
    f.add({"20240310-000001", "2024-03-10", "1", {"a1.jpg"}, {}});
    // Started with false, and FormShow is then called here by hand before the checks.
    TFrmMain &w = f.start(false);
    w.FormShow();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000001"));
    // The findings box holds at most ReportShownLimit characters plus 100 of slack, so the text is
    // cut rather than loaded whole. On failure, the actual count is printed.
    QVERIFY2(w.reCSSJ->document()->characterCount() <= ReportShownLimit + 100,
             qPrintable(QString::number(w.reCSSJ->document()->characterCount())));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Grabbing forces a full paint of the window with the cut text in place.
    QVERIFY(!w.grab().isNull());
    w.actF8->trigger();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240310-000001"));
    // The next examination has no findings, so the box is emptied rather than left holding the cut
    // text.
    QVERIFY(w.reCSSJ->toPlainText().isEmpty());
    QVERIFY(f.errors().isEmpty());
}

void TestViewerWindow::coloursComeBackAtTheNextStart()
{
    ViewerFixture f;
    f.addStandardExams();
    {
        TFrmMain &w = f.start();
        QVERIFY(w.mtGradientFill->isChecked()); // no setting: single colour
        // Each colour answer is queued just before the action that opens the colour dialog, which
        // takes it.
        f.colors.answers.enqueue(QColor(10, 20, 30));
        w.miSetColor->trigger();
        w.mtGradientFill->trigger(); // gradient on
        f.colors.answers.enqueue(QColor(200, 210, 220));
        w.imgEMV1->mtBgColor->trigger();
    }
    f.window.reset();
    f.dm.reset();
    TFrmMain &again = f.start();
    // After the earlier trigger, the gradient option reads unchecked and the info panel draws a
    // gradient.
    QVERIFY(!again.mtGradientFill->isChecked());
    QVERIFY(again.xppnlInfo->gradient());
    // The info panel's start colour is compared with a colour converted from a Windows colour
    // integer by ui::colorFromWinColor.
    QCOMPARE(again.xppnlInfo->startColor(), ui::colorFromWinColor(16511469));
    QCOMPARE(again.pnlTitle->singleColor(), QColor(10, 20, 30));
    QCOMPARE(again.imgEMV1->backgroundColor(), QColor(200, 210, 220));
    QVERIFY(f.errors().isEmpty());
}

void TestViewerWindow::readOnlyFolderWorksWithoutErrorBoxes()
{
    ViewerFixture f;
    f.addStandardExams();
    f.cd.dropImagePosTable(); // the table the viewer would create
    f.cd.writeDescription(QStringLiteral("光盘说明"));
    f.cd.finish();
    const QByteArray before = f.databaseBytes();
    // The disc object keeps the folder read-only while it is in scope, so every later step runs
    // against an unwritable copy.
    ReadOnlyTree disc(f.folder.path());

    TFrmMain &w = f.start();
    QCOMPARE(f.descriptionsShown, 1);
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000001"));
    QCOMPARE(w.imgEMV1->strip()->count(), 3);
    w.actF8->trigger();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240310-000001"));
    // Stepping forward with F9 after F8 must also raise no error.
    w.actF9->trigger();

    // Display settings change for the session.
    f.colors.answers.enqueue(QColor(1, 2, 3));
    w.miSetColor->trigger();
    w.mtGradientFill->trigger();
    w.imgEMV1->mtShowPreView->trigger();
    // Within the session the changed settings can still be read back, even though the database
    // file is unchanged at the end.
    QCOMPARE(ReadSysParam(QStringLiteral("顶部标题栏背景色")), ui::winColorText(QColor(1, 2, 3)));
    QCOMPARE(ReadSysParam(QStringLiteral("鼠标移过时预览图片")), QStringLiteral("0"));

    // Clearing a mark says why it cannot be done.
    w.imgEMV1->strip()->click(0);
    // Calling the click handler directly skips the key binding, so the test reaches the read-only
    // check itself.
    w.mtDelImgPosFlagClick();
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().kind, ui::MessageKind::Info);
    QCOMPARE(f.messages().shown.first().text, QStringLiteral("光盘上的资料不能修改，无法清除图片标注。"));

    QVERIFY(f.errors().isEmpty());
    QCOMPARE(f.databaseBytes(), before);
}

void TestViewerWindow::closingAsks()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    w.show();
    // No is queued so that the first close is refused and the window stays open.
    f.messages().answers.enqueue(ui::No);
    // close() returns false because the refusal leaves the window open.
    QVERIFY(!w.close());
    QCOMPARE(f.messages().shown.last().text,
             QStringLiteral("您真的决定退出Corvalen工作站光盘资料浏览吗？\r\r是 - 退出 ；否、取消 - 不退出"));
    QCOMPARE(f.messages().shown.last().caption, QStringLiteral("请您确认"));
    // Yes lets the second close go through.
    f.messages().answers.enqueue(ui::Yes);
    QVERIFY(w.close());
}

void TestViewerWindow::statisticsCountEveryExamination()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    QVERIFY(w.mxbGZLTJ->isEnabled());
    int total = -1;
    // The runner fills in the dates and runs the search on the statistics screen instead of
    // showing it. total starts at -1, so a runner that never ran fails the comparison.
    w.setStatisticsRunner([&total](TFrmGZLTJ &screen) {
        screen.dtpStartDate->setDate(QDate(2024, 3, 1));
        screen.dtpEndDate->setDate(QDate(2024, 3, 31));
        screen.sbSearchClick();
        QVERIFY(screen.hasResult());
        total = 0;
        const sql::ResultSet &rows = screen.result();
        // Each result row carries its own RenCi count, and the counts are summed across all rows.
        for (int r = 0; r < rows.size(); ++r)
            total += rows.value(r, QStringLiteral("RenCi")).toInt();
    });
    // Clicking the enabled button hands the screen to the runner.
    w.mxbGZLTJ->click();
    // The booking counts as well in the viewer.
    QCOMPARE(total, 4);
    QVERIFY(f.errors().isEmpty());
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewer_window.moc"
