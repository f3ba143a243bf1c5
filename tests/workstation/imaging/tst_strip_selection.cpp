/*
 * Qt Test cases for the thumbnail strip. Most of them drive ThumbStripModel directly with click
 * sequences. They check the selection three ways: in order of selection, in strip order and as
 * per-row flags. Others show a ThumbStrip view and send real mouse and key events, then watch its
 * editor and position-mark signals and the fake message service held by testing::ScopedServices.
 * The helper fill gives every test the same start: rows named A, B, C… from paths that do not
 * exist, nothing selected and the additive switch off. A table-driven case also checks
 * PreviewPanelSize.
 */
#include "tests/support/FakeMessageService.h"
#include "workstation/imaging/ImageCommands.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

namespace {

// Items need no files for the selection: decoding a missing file just fails.
void fill(ThumbStripModel &model, int n)
{
    // Letters count up from 'A', so n = 5 gives A.jpg to E.jpg, and names compares rows by that
    // first letter alone.
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/nonexistent/%1.jpg").arg(QChar(u'A' + i));
    model.appendFiles(paths);
    // Clearing the selection and the additive switch after appending makes the start independent
    // of whatever appendFiles leaves selected.
    model.deselectAll();
    model.setAdditive(false);
}

// Joins the first letter of each listed row's file name in the list's own order, e.g. rows {2, 0}
// over A..E give "CA".
QString names(const ThumbStripModel &model, const QList<int> &rows)
{
    QString s;
    for (int row : rows)
        s += model.fileName(row).left(1);
    return s;
}

} // namespace

class TestStripSelection : public QObject
{
    Q_OBJECT

private slots:
    // Each step: a row letter, optionally prefixed by "c" (Ctrl), "s" (Shift) or "+" (the program
    // adds a thumbnail at the end first). Expected: the selection in the order of selection.
    void clickSequences_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first click selects one") << "A" << "A";
        QTest::newRow("second click adds") << "A B" << "AB";
        QTest::newRow("clicking a selected one removes it") << "A B A" << "B";
        QTest::newRow("order of selection kept") << "C A D" << "CAD";
        QTest::newRow("reselected goes last") << "A B A A" << "BA";
        // The added row F ends up selected alone, so A and B are dropped from the selection.
        QTest::newRow("added thumbnail is the only selected") << "A B +" << "F";
        QTest::newRow("after an added thumbnail one click selects one") << "A B + C" << "C";
        QTest::newRow("and the next click adds again") << "A + C D" << "CD";
        // The anchor stays at B across the added thumbnail, so Shift+D selects B, C, D in walking
        // order and F drops out.
        QTest::newRow("shift extends as a range from the anchor") << "B + sD" << "BCD";
        // Walking backwards from anchor D records D, C, B in that order, which differs from the
        // strip order BCD.
        QTest::newRow("shift range backwards") << "D + sB" << "DCB";
        // Ctrl adds A to the lone F even though fill turned the additive switch off.
        QTest::newRow("ctrl adds while the switch is off") << "+ cA" << "FA";
    }
    void clickSequences()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        ThumbStripModel model;
        fill(model, 5); // A..E; an added one is F
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("+")) {
                // Inserting at count() appends F as the sixth row; the model alone decides what
                // this does to the selection.
                model.insertItem(model.count(), QStringLiteral("/nonexistent/F.jpg"),
                                 QStringLiteral("F.jpg"));
                continue;
            }
            // Default-constructed modifiers mean no modifier; a two-character step maps 'c' to
            // Ctrl and any other prefix to Shift.
            Qt::KeyboardModifiers mods;
            QChar letter = step.at(0);
            if (step.size() == 2) {
                mods = step.at(0) == u'c' ? Qt::ControlModifier : Qt::ShiftModifier;
                letter = step.at(1);
            }
            int row = -1;
            // The last row starting with the letter wins; a letter with no row leaves row at -1,
            // which is then passed to click.
            for (int r = 0; r < model.count(); ++r)
                if (model.fileName(r).startsWith(letter))
                    row = r;
            model.click(row, mods);
        }
        QCOMPARE(names(model, model.selectedRowsInOrder()), expected);
        // The strip order and the flags agree with the ordered selection.
        QString sorted = expected;
        // Rows are in alphabetical order, so sorting the letters gives the strip order, e.g. "CAD"
        // becomes "ACD".
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names(model, model.selectedRowsInStripOrder()), sorted);
        // Each row's flag must match whether its letter appears in the expected selection.
        for (int r = 0; r < model.count(); ++r)
            QCOMPARE(model.isSelected(r), expected.contains(model.fileName(r).at(0)));
    }

    void selectionSurvivesRemovalAndInsertion()
    {
        ThumbStripModel model;
        fill(model, 5);
        model.click(3);
        model.click(1);
        model.click(4); // D B E
        // The list holds row 0 twice. A and E go, and the repeat must not remove B, leaving B C D
        // with D and B still selected in that order.
        model.removeRowList({0, 4, 0});
        QCOMPARE(names(model, model.selectedRowsInOrder()), QStringLiteral("DB"));
        QCOMPARE(model.currentSelectedRow(), 0); // B now first row
        model.selectAll();
        // selectAll keeps the earlier order and appends the newly selected C after D and B.
        QCOMPARE(names(model, model.selectedRowsInOrder()), QStringLiteral("DBC"));
    }

    void clicksThroughTheView()
    {
        ThumbStrip strip;
        // The tall window is meant to keep all three rows visible, so their visualRect centres can
        // be clicked.
        strip.resize(200, 900);
        fill(*strip.strip(), 3);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const auto centre = [&](int row) {
            return strip.visualRect(strip.strip()->index(row)).center();
        };
        // With no modifier and additive off, the first click selects A alone and the second adds
        // C.
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, centre(0));
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, centre(2));
        QCOMPARE(strip.selectedFilesInOrder(),
                 QStringList({QStringLiteral("/nonexistent/A.jpg"), QStringLiteral("/nonexistent/C.jpg")}));
        QTest::keyClick(&strip, Qt::Key_Escape);
        QCOMPARE(strip.strip()->selectedCount(), 0);
    }

    // Enter and double-click open the editor with exactly one selected image, never with two.
    void enterAndDoubleClickNeedExactlyOne()
    {
        testing::ScopedServices services;
        ThumbStrip strip;
        // With all rights the double click and Return shortcuts are live.
        strip.applyUserRights(ImageRights::all());
        strip.resize(200, 900);
        fill(*strip.strip(), 3);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QSignalSpy editor(&strip, &ThumbStrip::imageEditorRequested);
        const QPoint b = strip.visualRect(strip.strip()->index(1)).center();

        // Double-clicking B with nothing selected selects B and requests the editor for that one
        // file.
        QTest::mouseDClick(strip.viewport(), Qt::LeftButton, {}, b);
        QCOMPARE(editor.count(), 1);
        QCOMPARE(editor.at(0).at(0).toStringList(), QStringList({QStringLiteral("/nonexistent/B.jpg")}));
        QTest::keyClick(&strip, Qt::Key_Return);
        QCOMPARE(editor.count(), 2);

        // As a window system delivers it: press, release, press, double click.
        strip.strip()->deselectAll();
        strip.strip()->setAdditive(false);
        // The click selects B; the following press and double click must leave B selected rather
        // than toggle it off, then open the editor once more.
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, b);
        QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, b);
        QTest::mouseDClick(strip.viewport(), Qt::LeftButton, {}, b);
        QCOMPARE(editor.count(), 3);
        QCOMPARE(strip.selectedFilesInOrder(), QStringList({QStringLiteral("/nonexistent/B.jpg")}));

        // Clicking A adds it, giving two selected, so Return must not request the editor.
        strip.strip()->click(0);
        QCOMPARE(strip.strip()->selectedCount(), 2);
        QTest::keyClick(&strip, Qt::Key_Return);
        QCOMPARE(editor.count(), 3);

        // The editor takes the images in the order of selection.
        strip.mtImgProcClick();
        QCOMPARE(editor.last().at(0).toStringList(),
                 QStringList({QStringLiteral("/nonexistent/B.jpg"), QStringLiteral("/nonexistent/A.jpg")}));
        QVERIFY(services.messages.shown.isEmpty());
    }

    void editorWithoutSelectionReports()
    {
        testing::ScopedServices services;
        ThumbStrip strip;
        QSignalSpy editor(&strip, &ThumbStrip::imageEditorRequested);
        // With nothing selected no signal is sent and exactly one message is shown.
        strip.mtImgProcClick();
        QCOMPARE(editor.count(), 0);
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown.at(0).text, QStringLiteral("请先选择需要处理的图像！"));
    }

    // Without the rights F7 to F12 the entries are hidden and neither their shortcuts nor the
    // keys that click them do anything.
    void menuEntriesObeyRights()
    {
        testing::ScopedServices services;
        // A Yes answer is queued so a delete question could not block, and the test then asserts
        // that none was shown.
        services.messages.answers.enqueue(ui::Yes);
        ThumbStrip strip;
        strip.resize(200, 900);
        fill(*strip.strip(), 2);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        // Window activation and focus let the key clicks reach the strip's shortcuts.
        strip.activateWindow();
        strip.setFocus();
        QSignalSpy editor(&strip, &ThumbStrip::imageEditorRequested);
        QSignalSpy marks(&strip, &ThumbStrip::positionMarksRequested);
        strip.strip()->click(0);

        // With default rights, Delete, Ctrl+P and Return must all do nothing.
        QTest::keyClick(&strip, Qt::Key_Delete);
        QTest::keyClick(&strip, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(&strip, Qt::Key_Return);
        QCOMPARE(editor.count(), 0);
        QCOMPARE(marks.count(), 0);
        QVERIFY(services.messages.shown.isEmpty()); // no delete question
        // Each of the six actions must be hidden and disabled; its objectName labels a failure.
        for (QAction *a : {strip.mtDelImg, strip.mtImgProc, strip.mtImgFlag, strip.mtDelImgFlag,
                           strip.mtImgPosFlag, strip.mtDelImgPosFlag})
            QVERIFY2(!a->isVisible() && !a->isEnabled(), qPrintable(a->objectName()));

        ImageRights rights;
        rights.imgPosFlag = true;
        rights.imgProc = true;
        // Only position marks and the image editor are granted, so Ctrl+P and Return work while
        // delete stays disabled.
        strip.applyUserRights(rights);
        QTest::keyClick(&strip, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(&strip, Qt::Key_Return);
        QCOMPARE(marks.count(), 1);
        QCOMPARE(editor.count(), 1);
        QVERIFY(!strip.mtDelImg->isEnabled());
    }

    void previewPanelSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("panel");
        // Per these rows, a picture wider than 640 maps to 640×480 whatever its height, and one at
        // most 640 wide keeps its size even when taller than 480.
        QTest::newRow("wide picture") << QSize(2000, 1500) << QSize(640, 480);
        QTest::newRow("tall narrow picture keeps its size") << QSize(600, 800) << QSize(600, 800);
        QTest::newRow("exactly 640 wide") << QSize(640, 1000) << QSize(640, 1000);
        // 641 versus the 640 row pins the limit at strictly more than 640 wide.
        QTest::newRow("641 wide") << QSize(641, 100) << QSize(640, 480);
        QTest::newRow("small") << QSize(320, 240) << QSize(320, 240);
    }
    void previewPanelSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, panel);
        QCOMPARE(PreviewPanelSize(picture), panel);
    }
};

QTEST_MAIN(TestStripSelection)
#include "tst_strip_selection.moc"
