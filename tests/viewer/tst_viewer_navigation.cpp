// Stepping through the CD's examinations with a fixed clock, opening one by number, and the
// examination's folder on the CD.

#include "common/imaging/FittedImageView.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerPaths.h"
#include "viewer/ViewerStrip.h"

#include <QDir>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QDateEdit>
#include <QTest>

#include <functional>

using namespace testing;

namespace {
// The texts shown when a step passes the last examination (NoNext) or the first (NoPrev). The
// tests compare shown messages with them character for character, so any change to the viewer's
// wording must be made here as well.
const QString NoNext = QStringLiteral("很抱歉，后面已经没有患者资料！\r\r（这已经是最后一位患者的资料）");
const QString NoPrev = QStringLiteral("很抱歉，前面已经没有患者资料！\r\r（这已经是第一位患者的资料）");

// What a widget was asked to paint.
struct PaintRecorder : QObject
{
    // The union of every paint region received since the caller last reset it to an empty region.
    // Repeated or overlapping repaints merge, so the test sees only the total area painted.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false passes the paint on to the widget, so recording never changes what the
        // widget shows.
        return false;
    }
};

// Once the examination's thumbnails are all decoded and painted: the strip as the window holds
// it on screen (the backing store, after the strip's piecewise repaints) is the strip painted
// afresh, and every cell shows its file's picture, decoded and fitted, pixel for pixel.
void checkThumbnailsShown(TFrmMain &w)
{
    ViewerStrip *view = w.imgEMV1;
    const ThumbStripModel *strip = view->strip();
    // QTRY_COMPARE runs the event loop until no decode is pending. A grab taken earlier would
    // catch cells whose pictures are not yet filled in.
    QTRY_COMPARE(strip->pendingDecodes(), 0);
    // One more event pass, so that repaints requested by the last decoded picture are processed
    // before the window is grabbed.
    QCoreApplication::processEvents();
    QWidget *viewport = view->viewport();
    // The window's grab is cropped to the viewport's rectangle in window coordinates. Both sides
    // are converted to RGB32 so that only pixel values are compared.
    const QImage shown = w.screen()->grabWindow(w.winId()).toImage()
                             .copy(QRect(viewport->mapTo(&w, QPoint()), viewport->size()))
                             .convertToFormat(QImage::Format_RGB32);
    // viewport->grab() renders the strip afresh. Equality means that the piecewise repaints left
    // no stale pixels in what the window holds.
    QCOMPARE(shown, viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    // A picture box starts SelectionWidth below the cell's top-left corner and SelectionWidth +
    // HorizSpacing to its right, as computed below.
    const int inset = ViewerStrip::SelectionWidth;
    for (int row = 0; row < strip->count(); ++row) {
        // The reference picture goes through the same steps as the strip: a scaled decode of the
        // file, then a fit to ThumbSize.
        const QImage picture = FitImage(DecodeScaledImage(strip->filePath(row), ViewerStrip::ThumbSize, nullptr),
                                        ViewerStrip::ThumbSize);
        // The fitted picture must fill ThumbSize exactly (220x165), so the box compared below
        // covers the whole picture.
        QCOMPARE(picture.size(), QSize(220, 165));
        // visualRect is in viewport coordinates. Those match `shown`, because `shown` was cropped
        // to the viewport.
        const QRect box(view->visualRect(strip->index(row)).topLeft() + QPoint(inset + ViewerStrip::HorizSpacing, inset),
                        ViewerStrip::ThumbSize);
        QCOMPARE(shown.copy(box), picture.convertToFormat(QImage::Format_RGB32));
    }
}
} // namespace

// Qt Test runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestViewerNavigation : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void everyExaminationAfterToday();
    void openPatient();
    void examFolderStaysInsideExamResult_data();
    void examFolderStaysInsideExamResult();
    void examFolderLinkedOutsideIsRefused();
    void loadingShowsTheExamination();
    void stepsShowEveryThumbnailExactly();
    void stepRepaintsOnlyWhatChanged();
};

// Each row builds a fresh fixture and applies its keys in order after the start. For example, in
// "before the first", the first F8 moves from 20240315-000001 to 20240310-000001, and the second
// F8 stays there and shows NoPrev.
void TestViewerNavigation::steps_data()
{
    QTest::addColumn<QStringList>("keys");    // "F8" / "F9" after the start
    QTest::addColumn<QString>("shown");       // jcbh shown at the end
    // An empty lastMessage means no message at all may appear during the row, not just none at the
    // end.
    QTest::addColumn<QString>("lastMessage"); // "" when none was shown

    // Start: the highest number dated today or earlier; the booking of today and the
    // examination dated after today are passed over.
    QTest::newRow("start") << QStringList() << QStringLiteral("20240315-000001") << QString();
    QTest::newRow("previous") << QStringList{QStringLiteral("F8")} << QStringLiteral("20240310-000001")
                              << QString();
    QTest::newRow("before the first") << QStringList{QStringLiteral("F8"), QStringLiteral("F8")}
                                      << QStringLiteral("20240310-000001") << NoPrev;
    // Next skips the booking but reaches the examination dated after today.
    QTest::newRow("next") << QStringList{QStringLiteral("F9")} << QStringLiteral("20240320-000001")
                          << QString();
    QTest::newRow("after the last") << QStringList{QStringLiteral("F9"), QStringLiteral("F9")}
                                    << QStringLiteral("20240320-000001") << NoNext;
    QTest::newRow("back again") << QStringList{QStringLiteral("F9"), QStringLiteral("F8")}
                                << QStringLiteral("20240315-000001") << QString();
}

void TestViewerNavigation::steps()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(QString, lastMessage);

    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    for (const QString &key : keys)
        (key == QLatin1String("F8") ? w.actF8 : w.actF9)->trigger();
    QCOMPARE(w.EdtJCBH->text(), shown);
    // The edit and FCurrentExamNo must agree: the number shown and the examination the window
    // holds as current.
    QCOMPARE(w.FCurrentExamNo, shown);
    if (lastMessage.isEmpty()) {
        // The whole message list is checked, so a message shown at start or on any step fails the
        // row.
        QVERIFY(f.messages().shown.isEmpty());
    } else {
        // Only the last message is checked. In the failing rows it comes from the final key.
        QCOMPARE(f.messages().shown.last().kind, ui::MessageKind::Info);
        QCOMPARE(f.messages().shown.last().text, lastMessage);
    }
}

// Both examinations are dated after the fixture's today; the second also carries a time of day.
// The start finds nothing to show, so it leaves the number empty and shows the no-next message
// exactly once.
void TestViewerNavigation::everyExaminationAfterToday()
{
    ViewerFixture f;
    f.add({"20240401-000001", "2024-04-01", "1", {}, {}});
    f.add({"20240402-000001", "2024-04-02 09:30:00", "1", {}, {}});
    TFrmMain &w = f.start();
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().text, NoNext);
    QVERIFY(w.EdtJCBH->text().isEmpty());
    // With no current examination, F8 lands on the first one.
    w.actF8->trigger(); // from no examination: the first one
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240401-000001"));
}

void TestViewerNavigation::openPatient()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    // No state filter: a booking opens by its number.
    w.OpenPatient(QStringLiteral("20240315-000002"));
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000002"));
    // An empty number is ignored: the shown examination stays and no message appears.
    w.OpenPatient(QString());
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000002"));
    QVERIFY(f.messages().shown.isEmpty());
    // A number containing quotes matches no examination. The failure message repeats it verbatim,
    // and the current examination stays shown.
    w.OpenPatient(QStringLiteral("20990101-000001' OR '1'='1"));
    QCOMPARE(f.messages().shown.size(), 1);
    QCOMPARE(f.messages().shown.first().text,
             QStringLiteral("打开检查编号为： 20990101-000001' OR '1'='1 的患者失败！"));
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240315-000002"));
}

// picdir is the folder path as stored for an examination. leaf is the last component expected
// under ExamResult. Both separator styles and a trailing separator are accepted. A result of ".",
// "..", or a bare drive lists nothing.
void TestViewerNavigation::examFolderStaysInsideExamResult_data()
{
    QTest::addColumn<QString>("picdir");
    QTest::addColumn<QString>("leaf"); // "" when nothing is listed

    QTest::newRow("workstation path") << QStringLiteral("D:\\Tarnix\\病人图片资料\\20240310-000001")
                                      << QStringLiteral("20240310-000001");
    QTest::newRow("trailing separator") << QStringLiteral("D:\\图片\\20240310-000001\\")
                                        << QStringLiteral("20240310-000001");
    QTest::newRow("posix path") << QStringLiteral("/srv/images/20240310-000001")
                                << QStringLiteral("20240310-000001");
    QTest::newRow("bare name") << QStringLiteral("20240310-000001") << QStringLiteral("20240310-000001");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("parent") << QStringLiteral("D:\\x\\..") << QString();
    QTest::newRow("parent, posix") << QStringLiteral("../..") << QString();
    QTest::newRow("dot") << QStringLiteral("C:\\a\\.") << QString();
    QTest::newRow("drive only") << QStringLiteral("C:") << QString();
}

void TestViewerNavigation::examFolderStaysInsideExamResult()
{
    QFETCH(QString, picdir);
    QFETCH(QString, leaf);
    TestAppFolder folder;
    // Only ExamResult is created, not the leaf, so the expected path is built from the name alone.
    QDir(folder.path()).mkpath(QStringLiteral("ExamResult"));
    // The expected path is the application folder + "/ExamResult/" + leaf. An empty leaf expects
    // an empty string.
    QCOMPARE(ExamFolderOnCd(picdir),
             leaf.isEmpty() ? QString() : folder.path() + QStringLiteral("/ExamResult/") + leaf);
}

// The examination's folder under ExamResult is a symbolic link to a directory elsewhere. The
// examination still opens by number, but no picture folder is set and no thumbnail is listed, so
// the linked-to picture is never read.
void TestViewerNavigation::examFolderLinkedOutsideIsRefused()
{
    ViewerFixture f;
    QTemporaryDir outside;
    QVERIFY(WriteTestJpeg(outside.filePath(QStringLiteral("secret.jpg"))));
    QVERIFY(QFile::link(outside.path(), f.folder.file(QStringLiteral("ExamResult/20240310-000001"))));
    f.add({"20240310-000001", "2024-03-10", "1", {}, {}});
    TFrmMain &w = f.start();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240310-000001"));
    QVERIFY(w.CurrentPicDir.isEmpty());
    QCOMPARE(w.imgEMV1->strip()->count(), 0);
}

// The examination without a folder has the later date, so the start lands on it. It loads empty
// lists and shows no message. F8 then opens the full examination.
void TestViewerNavigation::loadingShowsTheExamination()
{
    ViewerFixture f;
    CdExam e;
    e.jcbh = QStringLiteral("20240310-000001");
    e.jcsj = QStringLiteral("2024-03-10");
    e.xm = QStringLiteral("王秀兰");
    e.findings = QStringLiteral("未见异常热区。");
    e.images = {QStringLiteral("b.JPG"), QStringLiteral("a.jpg"), QStringLiteral("c.jpg")};
    // These names differ from the image files in case and in surrounding blanks. The second name
    // is blank.
    e.names = {{QStringLiteral("B.jpg "), QStringLiteral(" 正位 ")}, {QStringLiteral("c.jpg"), QStringLiteral("  ")}};
    e.clips = {QStringLiteral("z.avi"), QStringLiteral("y.AVI")};
    f.cd.addExam(e);
    CdExam missing;
    missing.jcbh = QStringLiteral("20240311-000001");
    missing.jcsj = QStringLiteral("2024-03-11");
    missing.makeFolder = false;
    f.cd.addExam(missing);
    // Not an image of the examination: a folder named like one.
    QDir().mkpath(f.cd.examFolder(e.jcbh) + QStringLiteral("/d.jpg"));

    TFrmMain &w = f.start();
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240311-000001"));
    QCOMPARE(w.imgEMV1->strip()->count(), 0);
    QCOMPARE(w.lvVideo->topLevelItemCount(), 0);
    QVERIFY(f.messages().shown.isEmpty());

    w.actF8->trigger();
    QCOMPARE(w.EdtXM->text(), QStringLiteral("王秀兰"));
    QCOMPARE(w.reCSSJ->toPlainText(), QStringLiteral("未见异常热区。"));
    QCOMPARE(w.CurrentPicDir, f.folder.file(QStringLiteral("ExamResult/20240310-000001")));
    QCOMPARE(w.CurrentVideoDir, w.CurrentPicDir);
    ThumbStripModel *strip = w.imgEMV1->strip();
    QCOMPARE(strip->count(), 3);
    QStringList captions;
    for (int row = 0; row < strip->count(); ++row)
        captions << strip->caption(row);
    // Named without regard to case and blanks; a blank name names nothing.
    QCOMPARE(captions, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("正位"), QStringLiteral("c.jpg")}));
    QCOMPARE(strip->selectedCount(), 0);
    QCOMPARE(w.lvVideo->topLevelItemCount(), 2);
    // y.AVI comes before z.avi, so clips are sorted by name too.
    QCOMPARE(w.lvVideo->topLevelItem(0)->text(0), QStringLiteral("y.AVI"));
}

// Each step shows the examination's thumbnails exactly; new pictures for a few of them repaint
// their picture boxes, another selection their cells, and nothing else of the strip.
void TestViewerNavigation::stepsShowEveryThumbnailExactly()
{
    ViewerFixture f;
    // The start shows the later examination, with two pictures. F8, F9 and F8 then alternate
    // between five and two pictures, ending on five.
    f.add({"20240312-000001", "2024-03-12", "1", {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "a5.jpg"}, {}});
    f.add({"20240315-000001", "2024-03-15", "1", {"b1.jpg", "b2.jpg"}, {}});
    TFrmMain &w = f.start();
    // Resizing and showing the window puts the strip on screen, so the screen grab in
    // checkThumbnailsShown has real pixels.
    w.resize(1280, 1000);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ThumbStripModel *strip = w.imgEMV1->strip();
    for (const char *key : {"", "F8", "F9", "F8"}) {
        if (*key)
            (qstrcmp(key, "F8") == 0 ? w.actF8 : w.actF9)->trigger();
        checkThumbnailsShown(w);
        // A failing QCOMPARE in checkThumbnailsShown returns only from that helper. This check
        // stops the loop after the first failure.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(strip->count(), 5);

    PaintRecorder recorder;
    w.imgEMV1->viewport()->installEventFilter(&recorder);
    // Each change lists the rows whose cells it may repaint, and whether only their picture boxes.
    // Refreshing rows 1 and 2 repaints just their pictures. Clicking row 4 selects it. The first
    // deselectAll clears row 4; the second finds nothing selected and must paint nothing.
    const struct
    {
        std::function<void()> change;
        QList<int> rows; // whose cells it repaints
        bool boxesOnly;  // only their picture boxes: captions and frames stay as they are
    } changes[] = {
        {[strip] { strip->refreshFile(strip->filePath(1)); strip->refreshFile(strip->filePath(2)); }, {1, 2}, true},
        {[strip] { strip->click(4); }, {4}, false},          // nothing was selected
        {[strip] { strip->deselectAll(); }, {4}, false},
        {[strip] { strip->deselectAll(); }, {}, false},      // nothing to change
    };
    for (const auto &c : changes) {
        // The recorder is reset before each change, so each change is judged only by its own
        // paints.
        recorder.painted = {};
        c.change();
        // Qt paints a little after the request: wait for the first paint, then for any other.
        if (!c.rows.isEmpty())
            QTRY_VERIFY(!recorder.painted.isEmpty());
        QTest::qWait(50);
        QRegion cells;
        const int inset = ViewerStrip::SelectionWidth;
        for (int row : c.rows) {
            const QRect cell = w.imgEMV1->visualRect(strip->index(row));
            cells += c.boxesOnly ? QRect(cell.topLeft() + QPoint(inset + ViewerStrip::HorizSpacing, inset),
                                         ViewerStrip::ThumbSize)
                                 : cell;
        }
        // Painting must happen exactly when rows are expected, in both directions.
        QCOMPARE(recorder.painted.isEmpty(), c.rows.isEmpty());
        // Anything painted outside the expected cells or boxes fails. The message reports the
        // width of the excess.
        QVERIFY2(recorder.painted.subtracted(cells).isEmpty(),
                 qPrintable(QStringLiteral("painted %1 px wide beyond the cells of rows %2")
                                .arg(recorder.painted.subtracted(cells).boundingRect().width())
                                .arg(c.rows.size())));
        checkThumbnailsShown(w);
    }
}

// A step repaints the fields whose values change and leaves those that show the same value (the
// day, the sex, the age unit of consecutive examinations; the emptied preview; the findings' scroll
// bar when the next text is as long) as they are. What the window shows is what each widget paints
// afresh.
void TestViewerNavigation::stepRepaintsOnlyWhatChanged()
{
    // All three examinations share the date, the sex and the age unit. Ages are 52, 45, 45, and
    // the findings run 3, 60 and 60 lines. Starting on 000003, F8 to 000002 changes only the
    // number. The next F8 to 000001 also changes the age and the findings' length, so the scroll
    // bar changes too.
    ViewerFixture f;
    const auto findings = [](const QString &word, int lines) {
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("%1第%2行").arg(word).arg(i);
        return text.join(QLatin1Char('\n'));
    };
    const struct
    {
        const char *jcbh, *nl;
        QString findings;
    } exams[] = {
        {"20240312-000001", "52", findings(QStringLiteral("右乳"), 3)},
        {"20240312-000002", "45", findings(QStringLiteral("左乳"), 60)},
        {"20240312-000003", "45", findings(QStringLiteral("双乳"), 60)},
    };
    for (const auto &exam : exams) {
        CdExam e;
        e.jcbh = QString::fromLatin1(exam.jcbh);
        e.jcsj = QStringLiteral("2024-03-12");
        e.findings = exam.findings;
        f.cd.addExam(e);
        f.cd.setColumns(e.jcbh, {{QStringLiteral("xb"), QStringLiteral("女")},
                                 {QStringLiteral("nl"), QString::fromLatin1(exam.nl)},
                                 {QStringLiteral("nldw"), QStringLiteral("岁")}});
    }
    TFrmMain &w = f.start();
    w.resize(1280, 1000);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.EdtJCBH->text(), QStringLiteral("20240312-000003"));
    QScrollBar *bar = w.reCSSJ->verticalScrollBar();
    // Sixty lines overflow the findings box, so its scroll bar has a range.
    QVERIFY(bar->maximum() > 0);
    // Lets the paints from showing the window settle before any recorder is installed.
    QTest::qWait(50);

    const std::vector<std::pair<const char *, QWidget *>> watched = {
        {"number", w.EdtJCBH},
        {"age", w.EdtNl},
        {"sex", w.cmbXB},
        {"age unit", w.cmbNLDW},
        {"date", w.dtpJCRQ},
        {"preview", w.imgPreView},
        {"findings' scroll bar", bar},
    };
    const struct
    {
        std::function<void()> change;
        const char *shown;
        QStringList repainted;
    } steps[] = {
        {[&w] { w.actF8->trigger(); }, "20240312-000002", {"number"}},
        {[&w] { w.actF8->trigger(); }, "20240312-000001", {"number", "age", "findings' scroll bar"}},
        {[&w] { w.actF9->trigger(); }, "20240312-000002", {"number", "age", "findings' scroll bar"}},
        // The findings scrolled: only the bar moves.
        {[bar] { bar->setValue(bar->maximum()); }, "20240312-000002", {"findings' scroll bar"}},
    };
    for (const auto &step : steps) {
        // New recorders are made for each step and installed before the change. Index i matches
        // watched[i].
        std::vector<std::unique_ptr<PaintRecorder>> recorders;
        for (const auto &[name, widget] : watched) {
            recorders.push_back(std::make_unique<PaintRecorder>());
            widget->installEventFilter(recorders.back().get());
        }
        step.change();
        QCOMPARE(w.EdtJCBH->text(), QString::fromLatin1(step.shown));
        // Waits for the number's first paint when it is expected. Otherwise it waits for the
        // scroll bar's, the last watched widget, which is what the scroll step moves.
        QTRY_VERIFY(!recorders.at(step.repainted.contains(QLatin1String("number")) ? 0 : watched.size() - 1)
                         ->painted.isEmpty());
        QTest::qWait(50);
        const QImage shown = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        for (size_t i = 0; i < watched.size(); ++i) {
            const auto &[name, widget] = watched.at(i);
            widget->removeEventFilter(recorders.at(i).get());
            // A widget's recorder must be empty exactly when the step does not list the widget.
            // This catches both missing and needless repaints.
            QVERIFY2(recorders.at(i)->painted.isEmpty() != step.repainted.contains(QLatin1String(name)),
                     qPrintable(QStringLiteral("%1 after %2").arg(QLatin1String(name), QLatin1String(step.shown))));
            // Each watched widget as grabbed from the window must equal the widget rendered
            // afresh.
            QCOMPARE(shown.copy(QRect(widget->mapTo(&w, QPoint()), widget->size())),
                     widget->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
    }
    // The steps end on 000002, whose age is 45 and whose findings still overflow.
    QCOMPARE(w.EdtNl->text(), QStringLiteral("45"));
    QVERIFY(bar->maximum() > 0);
}

QTEST_MAIN(TestViewerNavigation)
#include "tst_viewer_navigation.moc"
