// Pixel selections, the operations bounded by them, crop, the magnifier and the two colour
// dialogs as the editor uses them.
#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/UImgBCSetup.h"
#include "common/imaging/UImgProc.h"
#include "common/imaging/UImgWCSetup.h"
#include "platform/imaging/Jpeg.h"
#include "platform/sql/Database.h"
#include "tests/common/imaging/EditorCanvas.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/ModalHelper.h"

#include <QCheckBox>
#include <QGraphicsView>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

using testing::EditorCanvas;
using testing::patternPicture;

namespace {

// Checks that pixel p of now equals before's pixel with its red, green and blue bits flipped while
// the alpha byte stays, which is how the negative shows up; for example qRgb(40, 80, 120) must
// have become qRgb(215, 175, 135).
bool inverted(const QImage &now, const QImage &before, QPoint p)
{
    return now.pixel(p) == (before.pixel(p) ^ 0x00FFFFFFu);
}

// Saves as JPEG at quality 95 and returns the path, or an empty string when saving fails. JPEG is
// lossy, so the tests compare with the picture the editor loaded rather than with the image they
// built.
QString writePicture(const QTemporaryDir &dir, const QString &name, const QImage &img)
{
    const QString path = dir.filePath(name);
    return imaging::saveJpeg(img, path, 95) ? path : QString();
}

} // namespace

// Most slots write a picture to a temporary directory and open it in a TFrmImgProc; two work on
// ImageEditDocument directly without a window.
class TestImgEditSelection : public QObject
{
    Q_OBJECT

private slots:
    // Each selection tool, drawn on the canvas, bounds the negative to its shape.
    void toolsSelectTheirShape_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside"); // inside the bounding box, outside the shape
        // The rectangle row drags its own box from (10, 10) to (40, 40), so (20, 20) is inside it
        // and (5, 5) is not.
        QTest::newRow("rectangle") << "sbSelRect" << QPoint(20, 20) << QPoint(5, 5);
        // The ellipse fills the box (10, 10)–(90, 90), centre (50, 50), radius 40; (12, 12) is
        // about 53.7 from the centre, so it is in the box but outside the shape.
        QTest::newRow("ellipse") << "sbSelCircle" << QPoint(50, 50) << QPoint(12, 12);
        // The triangle (10, 10), (10, 90), (90, 90) holds the points with y > x: (30, 60) is
        // inside, (80, 20) lies above the diagonal.
        QTest::newRow("polygon") << "sbSelDBX" << QPoint(30, 60) << QPoint(80, 20);
        QTest::newRow("lasso") << "sbSelectLasso" << QPoint(30, 60) << QPoint(80, 20);
    }
    void toolsSelectTheirShape()
    {
        QFETCH(QString, tool);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        QTemporaryDir dir;
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(qRgb(40, 80, 120));
        const QString file = writePicture(dir, "a.jpg", picture);
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        // The data column holds the tool button's object name, so one test body serves every tool.
        editor.findChild<QToolButton *>(tool)->click();
        const QPointF a(10, 10), b(90, 90);
        // Only the rectangle uses a smaller drag; the other tools share a and b.
        if (tool == "sbSelRect")
            canvas.drag(QPointF(10, 10), QPointF(40, 40));
        else if (tool == "sbSelCircle")
            canvas.drag(a, b);
        else if (tool == "sbSelDBX")
            canvas.clickPoints({a, QPointF(10, 90), b}); // the triangle below the diagonal
        else {
            // The lasso presses at a, moves down the left edge and along the bottom, and releases
            // at b, which traces the same triangle as the polygon, so both rows share their
            // points.
            canvas.press(a);
            for (QPointF p : {QPointF(10, 50), QPointF(10, 90), QPointF(50, 90)})
                canvas.move(p);
            canvas.release(b);
        }
        QVERIFY(editor.document().hasSelection());
        const QImage before = editor.document().picture();
        editor.cbFX->click();
        const QImage after = editor.document().picture();
        QVERIFY(inverted(after, before, inside));
        QCOMPARE(after.pixel(outside), before.pixel(outside));
        // (150, 120) lies outside every shape's bounding box, so the negative must leave it
        // unchanged.
        QCOMPARE(after.pixel(150, 120), before.pixel(150, 120));

        // Esc takes the selection away: the next operation covers the whole picture.
        QTest::keyClick(editor.imgEV1, Qt::Key_Escape);
        QVERIFY(!editor.document().hasSelection());
    }

    // The wand takes the joined pixels within 15 of the clicked one in every channel.
    void magicWandTolerance_data()
    {
        QTest::addColumn<int>("step"); // how far the right half lies from the clicked left half
        QTest::addColumn<bool>("joined");
        QTest::newRow("equal") << 0 << true;
        // A step of 15 is still joined and 16 is not, so the tolerance includes its limit; the -16
        // row checks the darker side too.
        QTest::newRow("at the tolerance") << 15 << true;
        QTest::newRow("one past it") << 16 << false;
        QTest::newRow("darker past it") << -16 << false;
    }
    void magicWandTolerance()
    {
        QFETCH(int, step);
        QFETCH(bool, joined);
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(qRgb(100, 100, 100));
        // Left half grey 100, right half green shifted by step, and a black column at x = 10 that
        // splits the left half into two strips.
        for (int y = 0; y < 20; ++y) {
            for (int x = 20; x < 40; ++x)
                img.setPixel(x, y, qRgb(100, 100 + step, 100));
            img.setPixel(10, y, qRgb(0, 0, 0)); // a wall: the strip left of it is not joined
        }
        ImageEditDocument doc;
        doc.load(img);
        doc.selectSimilar(QPoint(15, 5));
        // From the click at (15, 5), a joined selection runs x 11..39 (width 29), otherwise only
        // the strip x 11..19 (width 9).
        QCOMPARE(doc.selection(), joined ? QRect(11, 0, 29, 20) : QRect(11, 0, 9, 20));
        doc.negative();
        // (3, 3) has the clicked colour but lies behind the wall, so the negative, bounded by the
        // selection, leaves it alone.
        QCOMPARE(doc.picture().pixel(3, 3), img.pixel(3, 3)); // same colour, not joined
        QCOMPARE(doc.picture().pixel(30, 3) != img.pixel(30, 3), joined);
    }

    // Crop keeps the selection's bounding box; around a shape the canvas colour fills in.
    // Undo and redo start afresh after it.
    void cropTakesTheBoundingBox()
    {
        QTemporaryDir dir;
        const QString file = writePicture(dir, "a.jpg", patternPicture(200, 150));
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        // Sharpening first makes undo available, so the test can show that the crop clears the
        // history.
        editor.sbSharpen->click();
        QVERIFY(editor.sbUndo->isEnabled());
        const QImage before = editor.document().picture();
        editor.sbSelCircle->click();
        // The drag spans 100 × 60 pixels from (20, 30), the box the crop must keep.
        canvas.drag(QPointF(20, 30), QPointF(120, 90));
        // The crop asks for confirmation; the queued answers are taken in order, first No, then
        // Yes.
        services.messages.answers.enqueue(ui::No);
        editor.sbImgCut->click();
        QCOMPARE(editor.document().picture().size(), QSize(200, 150)); // No: nothing cut
        services.messages.answers.enqueue(ui::Yes);
        editor.sbImgCut->click();
        const QImage cut = editor.document().picture();
        QCOMPARE(cut.size(), QSize(100, 60));
        // The cut picture is offset by the selection's origin: (50, 30) in it is (70, 60) in the
        // picture before.
        QCOMPARE(cut.pixel(50, 30), before.pixel(70, 60));
        // The corner (0, 0) lies outside the ellipse, so it takes the canvas's background colour.
        QCOMPARE(cut.pixelColor(0, 0), editor.imgEV1->backgroundBrush().color());
        QVERIFY(!editor.sbUndo->isEnabled() && !editor.sbRedo->isEnabled());
        QVERIFY(editor.sbSave->isEnabled());
    }

    void contrastFormula_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("expected");
        // The rows fit 128 + (value − 128) × (100 + contrast) / 100, clamped to 0..255; for
        // example 28 at −50 gives 128 − 100 × 0.5 = 78, and 200 at 100 gives 272, clamped to 255.
        QTest::newRow("none") << 37 << 0 << 37;
        QTest::newRow("mid-grey stays") << 128 << 100 << 128;
        QTest::newRow("flat at -100") << 0 << -100 << 128;
        QTest::newRow("half") << 28 << -50 << 78;
        QTest::newRow("stretched") << 100 << 50 << 86;
        QTest::newRow("clamped high") << 200 << 100 << 255;
        QTest::newRow("clamped low") << 20 << 100 << 0;
    }
    void contrastFormula()
    {
        QFETCH(int, value);
        QFETCH(int, contrast);
        QFETCH(int, expected);
        QCOMPARE(ImageEditDocument::contrastValue(value, contrast), expected);
    }

    // Brightness then contrast are two operations: one undo takes back only the contrast.
    void brightnessContrastDialog()
    {
        QTemporaryDir dir;
        QImage grey(60, 40, QImage::Format_RGB32);
        grey.fill(qRgb(100, 100, 100));
        const QString file = writePicture(dir, "a.jpg", grey);
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        // Reads the grey as loaded, since JPEG may not keep exactly 100.
        const int v = qRed(editor.document().picture().pixel(5, 5));

        // The handler runs on the next modal dialog; closing it cancels, so nothing becomes
        // saveable.
        testing::OnNextModal([](QDialog *d) { d->close(); }); // the close box cancels
        editor.sbBCSetup->click();
        QVERIFY(!editor.sbSave->isEnabled());

        bool checked = false;
        testing::OnNextModal([&](QDialog *d) {
            auto *bc = qobject_cast<TFrmImgBCSetup *>(d);
            QVERIFY(bc);
            QCOMPARE(bc->windowTitle(), QStringLiteral("图像亮度、对比度设置"));
            QCOMPARE(bc->sbDefault->text(), QStringLiteral("取消退出"));
            bc->TBrightness->setValue(20);
            bc->TContrast->setValue(50);
            // The preview applies the brightness first and the contrast to the result.
            QCOMPARE(qRed(bc->preview().pixel(5, 5)), ImageEditDocument::contrastValue(v + 20, 50));
            checked = true;
            bc->sbExit->click();
        });
        editor.sbBCSetup->click();
        QVERIFY(checked);
        QCOMPARE(qRed(editor.document().picture().pixel(5, 5)),
                 ImageEditDocument::contrastValue(v + 20, 50));
        QVERIFY(editor.sbSave->isEnabled());
        editor.sbUndo->click();
        QCOMPARE(qRed(editor.document().picture().pixel(5, 5)), v + 20);
        QVERIFY(!editor.sbUndo->isEnabled());
    }

    // Presets in the table's order, names trimmed on screen, values read leniently; the viewer's
    // dialog has no cancel button and closing it leaves the picture alone.
    void pseudoColourDialog_data()
    {
        QTest::addColumn<bool>("viewer");
        QTest::newRow("workstation") << false;
        QTest::newRow("viewer") << true;
    }
    void pseudoColourDialog()
    {
        QFETCH(bool, viewer);
        testing::BlankDbFixture fx;
        // The first row stores its name with spaces, its red as padded text, green as non-numeric
        // text and blue as 999, to test how values are read.
        fx.db.execute("INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES (?, ?, ?, ?)",
                      {QStringLiteral(" 暖色 "), QStringLiteral(" 30 "), QStringLiteral("abc"), 999});
        fx.db.execute("INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES ('冷色', -40, 0, 40)");
        QTemporaryDir dir;
        QImage grey(60, 40, QImage::Format_RGB32);
        grey.fill(qRgb(100, 100, 100));
        const QString file = writePicture(dir, "a.jpg", grey);
        TFrmImgProc editor({file}, TFrmImgProc::Options{viewer, &fx.db});
        const QImage original = editor.document().picture();

        testing::OnNextModal([&](QDialog *d) {
            auto *wc = qobject_cast<TFrmImgWCSetup *>(d);
            QVERIFY(wc);
            // Only the viewer's dialog lacks the cancel button and the mnemonics on its labels.
            QCOMPARE(wc->sbCancel == nullptr, viewer);
            QCOMPARE(wc->sbDefault->text(), viewer ? QStringLiteral("恢复默认") : QStringLiteral("恢复默认(&D)"));
            QCOMPARE(wc->sbExit->text(), viewer ? QStringLiteral("保存退出") : QStringLiteral("保存退出(&S)"));
            // Moving red away and back must leave the preview equal to the original.
            wc->TR->setValue(100);
            wc->TR->setValue(0);
            QCOMPARE(qRed(wc->preview().pixel(3, 3)), qRed(original.pixel(3, 3)));
            d->close();
        });
        editor.sbWCSetup->click();
        // Closing the dialog leaves the picture exactly as loaded.
        QCOMPARE(editor.document().picture(), original);

        testing::OnNextModal([&](QDialog *d) {
            auto *wc = static_cast<TFrmImgWCSetup *>(d);
            QStringList names;
            for (int i = 0; i < wc->lbYZWC->count(); ++i)
                names << wc->lbYZWC->item(i)->text();
            // The built-in default comes first, then the table's rows in insertion order with
            // names trimmed.
            QCOMPARE(names, (QStringList{"默认", "暖色", "冷色"}));
            QListWidgetItem *warm = wc->lbYZWC->item(1);
            wc->lbYZWC->setCurrentItem(warm);
            emit wc->lbYZWC->itemClicked(warm);
            // " 30 " reads as 30, "abc" as 0 and 999 is clamped to 255.
            QCOMPARE((QList<int>{wc->red(), wc->green(), wc->blue()}), (QList<int>{30, 0, 255}));
            // Emitting the list's signals stands for the user's clicks without needing the mouse.
            emit wc->lbYZWC->itemDoubleClicked(warm); // applies at once
        });
        editor.sbWCSetup->click();
        // Blue 100 + 255 clamps to 255, while red gains 30 and green is unchanged.
        QCOMPARE(editor.document().picture().pixel(3, 3),
                 qRgb(qRed(original.pixel(3, 3)) + 30, qGreen(original.pixel(3, 3)), 255));

        // The default button sets all offsets to zero, so applying it must leave the tinted
        // picture unchanged.
        testing::OnNextModal([](QDialog *d) { static_cast<TFrmImgWCSetup *>(d)->sbDefault->click(); });
        const QImage tinted = editor.document().picture();
        editor.sbWCSetup->click();
        QCOMPARE(editor.document().picture(), tinted); // offsets 0, 0, 0
    }

    // The right button opens a round lens of 150 pixels centred on the press; any release
    // takes it away.
    void magnifierGeometry()
    {
        QTemporaryDir dir;
        // Each colour channel changes every 10 pixels: at x = 105 the cell index is 10, red 230;
        // at x = 111 it is 11, red 253.
        QImage cells(400, 300, QImage::Format_RGB32); // 10-pixel cells of changing colour
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                cells.setPixel(x, y, qRgb((x / 10) * 23 % 256, (y / 10) * 41 % 256, 128));
        const QString file = dir.filePath("a.png");
        QVERIFY(cells.save(file));
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        QWidget *vp = editor.imgEV1->viewport();
        // The press is given in viewport coordinates, so scene point (105, 105) is mapped through
        // the view's current zoom.
        const QPoint press = editor.imgEV1->mapFromScene(QPointF(105, 105));
        QTest::mousePress(vp, Qt::RightButton, {}, press);
        QWidget *lens = editor.magnifier();
        QVERIFY(lens);
        QCOMPARE(lens->parentWidget(), vp);
        // The lens is a 150-pixel square centred on the press, hence the 75-pixel offsets.
        QCOMPARE(lens->geometry(), QRect(press.x() - 75, press.y() - 75, 150, 150));
        QVERIFY(!lens->mask().contains(QPoint(2, 2))); // round: the corners are not part of it
        QVERIFY(lens->mask().contains(QPoint(75, 75)));
        // Twice as large: 10 pixels of the picture span 20 of the lens.
        const QImage shown = lens->grab().toImage();
        QCOMPARE(shown.pixelColor(75, 75), cells.pixelColor(105, 105));
        // At twice the size, 12 lens pixels are 6 picture pixels, reaching x = 111 in the next
        // cell, while 8 reach only x = 109 in the same cell.
        QCOMPARE(shown.pixelColor(75 + 12, 75), cells.pixelColor(111, 105));
        QCOMPARE(shown.pixelColor(75 + 8, 75), cells.pixelColor(109, 105));
        QTest::mouseRelease(vp, Qt::RightButton, {}, press);
        QVERIFY(!editor.magnifier());
        // Using the magnifier must not mark the picture as changed.
        QVERIFY(!editor.sbSave->isEnabled());
    }
};

// The generated main creates the application and runs every private slot, once for each data row.
QTEST_MAIN(TestImgEditSelection)
#include "tst_imgedit_selection.moc"
