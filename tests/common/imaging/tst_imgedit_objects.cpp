// Measurements and annotation objects: units and scale, the hints, the property controls, the
// delete commands, what counts as a change, and saving the objects into the picture.
#include "common/Services.h"
#include "common/imaging/Measurement.h"
#include "common/imaging/UImgProc.h"
#include "platform/imaging/Jpeg.h"
#include "tests/common/imaging/EditorCanvas.h"
#include "tests/support/FakeColorDialogService.h"
#include "tests/support/FakeMessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGraphicsView>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

using testing::EditorCanvas;

namespace {

// A flat grey 200 × 150 picture, saved as JPEG at quality 95. A single flat colour comes back from
// the JPEG almost unchanged, so later checks can compare pixels with near(). Returns an empty
// string if the file could not be written.
QString greyPicture(const QTemporaryDir &dir, const QString &name, int grey = 128)
{
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(qRgb(grey, grey, grey));
    const QString path = dir.filePath(name);
    return imaging::saveJpeg(img, path, 95) ? path : QString();
}

// True when each channel differs by at most the tolerance. This absorbs JPEG and drawing error:
// with 12, (128,128,128) and (135,121,128) count as equal.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Each slot makes its own editor over temporary grey JPEG files under ScopedServices. Message
// answers are queued just before the click that asks, and the shown messages are checked
// afterwards.
class TestImgEditObjects : public QObject
{
    Q_OBJECT

private slots:
    // 100 pixels at 96 dpi in each unit of the list, from its factor on the size in inches.
    void unitsTable_data()
    {
        // Columns: the index in the unit list, the name listed there, and the expected length of
        // 100 pixels at 96 dpi.
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("length");
        QTest::newRow("pixel") << 0 << "像素" << 100.0;
        QTest::newRow("inch") << 1 << "英寸" << 100.0 / 96;
        // 100/96 inch × 2.54 cm per inch / 100000 cm per km ≈ 2.6458e-5 km.
        QTest::newRow("kilometre") << 2 << "公里" << 100.0 / 96 * 2.54 / 100000;
        QTest::newRow("metre") << 3 << "米" << 100.0 / 96 * 2.54 / 100;
        // 100/96 × 2.54 = 2.6458333 cm; the next rows are ten, ten thousand and ten million times
        // that.
        QTest::newRow("centimetre") << 4 << "厘米" << 2.6458333;
        QTest::newRow("millimetre") << 5 << "毫米" << 26.458333;
        QTest::newRow("micrometre") << 6 << "微米" << 26458.333;
        QTest::newRow("nanometre") << 7 << "纳米" << 26458333.3;
    }
    void unitsTable()
    {
        QFETCH(int, unit);
        QFETCH(QString, name);
        QFETCH(double, length);
        QCOMPARE(measure::unitNames().value(unit), name);
        // Both resolution fields are 96, so the same length is expected along x and along y.
        measure::Scale s{measure::Unit(unit), 1, 96, 96};
        // Checked as a ratio within 1e-6, because the expected values are rounded decimals and
        // products of doubles.
        QVERIFY(qAbs(s.length(QPointF(0, 0), QPointF(100, 0)) / length - 1) < 1e-6);
        QVERIFY(qAbs(s.length(QPointF(0, 0), QPointF(0, 100)) / length - 1) < 1e-6);
        // The scale multiplies lengths and squares into areas.
        s.factor = 3;
        // With factor 3 a length is three times longer and an area nine times larger.
        QVERIFY(qAbs(s.length(QPointF(0, 0), QPointF(100, 0)) / (3 * length) - 1) < 1e-6);
        const QPolygonF square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        QVERIFY(qAbs(s.area(square) / (9 * length * length) - 1) < 1e-6);
        // An open polyline leaves out the way back; a closed one adds it.
        const QPolygonF ell{{0, 0}, {100, 0}, {100, 100}};
        // The two legs are 100 + 100 = 200 pixels, times factor 3 = 6 lengths. Closing adds the
        // 100√2 diagonal, times 3 = 3√2 lengths.
        QVERIFY(qAbs(s.length(ell, false) / (6 * length) - 1) < 1e-6);
        QVERIFY(qAbs(s.length(ell, true) / ((6 + 3 * std::sqrt(2.0)) * length) - 1) < 1e-6);
    }

    // The done-when case: a rectangle's area in square millimetres at scale 1:2, drawn on the
    // canvas; letters as the scale read 1, and 0 makes every measurement 0.
    void areaAtAScale()
    {
        QTemporaryDir dir;
        const QString file = greyPicture(dir, "a.jpg");
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        // The starting state: unit 毫米, scale 1, and at most four characters in the scale field.
        QCOMPARE(editor.cmbMUnit->currentText(), QStringLiteral("毫米"));
        QCOMPARE(editor.EdtFactor->text(), QStringLiteral("1"));
        QCOMPARE(editor.EdtFactor->maxLength(), 4);
        editor.EdtFactor->selectAll();
        // selectAll first, so the typed "2" replaces the "1" rather than being added to it.
        QTest::keyClicks(editor.EdtFactor, "2");
        editor.sbMeasureArea->click();
        // The four clicks and the closing double click outline a 96 × 48 pixel rectangle.
        canvas.clickPoints({QPointF(10, 10), QPointF(106, 10), QPointF(106, 58), QPointF(10, 58)});
        QCOMPARE(editor.objects().size(), 1);
        EditObject *area = editor.objects().first();
        QCOMPARE(area->kind(), EditObject::MeasureArea);
        // 96 × 48 pixels at 96 dpi is 25.4 × 12.7 mm; at 1:2 four times that.
        QCOMPARE(area->hint(), QStringLiteral("面积：1290.32 平方毫米"));
        QVERIFY(editor.sbSave->isEnabled());

        editor.sbMeasureDragLen->click();
        // 96 pixels is 25.4 mm, and at 1:2 that gives 50.80.
        canvas.drag(QPointF(10, 100), QPointF(106, 100));
        EditObject *drag = editor.objects().last();
        QCOMPARE(drag->hint(), QStringLiteral("长度：50.80 毫米"));

        // Index 0 is 像素 in the unit list: 96 pixels × 2 = 192.
        editor.cmbMUnit->setCurrentIndex(0);
        QCOMPARE(drag->hint(), QStringLiteral("长度：192.00 像素"));
        editor.EdtFactor->selectAll();
        QTest::keyClicks(editor.EdtFactor, "ab");
        QCOMPARE(editor.EdtFactor->text(), QStringLiteral("1"));
        QCOMPARE(drag->hint(), QStringLiteral("长度：96.00 像素"));
        editor.EdtFactor->selectAll();
        // A scale of 0 turns the value of every object already drawn to 0, not only the hint text.
        QTest::keyClicks(editor.EdtFactor, "0");
        QCOMPARE(area->value(), 0.0);
        QCOMPARE(drag->value(), 0.0);

        // The length tool measures the open polyline; the angle its vertex.
        editor.EdtFactor->selectAll();
        QTest::keyClicks(editor.EdtFactor, "1");
        editor.sbMeasureLen->click();
        // The open polyline is 30 + 40 = 70 pixels, at scale 1 and in pixels.
        canvas.clickPoints({QPointF(120, 10), QPointF(150, 10), QPointF(150, 50)});
        QCOMPARE(editor.objects().last()->hint(), QStringLiteral("周长：70.00 像素"));
        editor.sbInserAngle->click();
        // Three single clicks make an angle, with no closing double click. The vertex is the
        // second point, (150,100); the arms go right and straight up, so it is 90 degrees.
        for (QPointF p : {QPointF(190, 100), QPointF(150, 100), QPointF(150, 60)})
            canvas.click(p);
        QCOMPARE(editor.objects().last()->kind(), EditObject::Angle);
        QCOMPARE(editor.objects().last()->hint(), QStringLiteral("角度：90.0°"));
    }

    // Style controls go to every selected object and to the next one; a cancelled colour dialog
    // still applies the panel's colour.
    void propertiesReachSelectedAndNextObjects()
    {
        QTemporaryDir dir;
        const QString file = greyPicture(dir, "a.jpg");
        testing::ScopedServices services;
        testing::FakeColorDialogService colours;
        // Points the shared services at the fake dialog, so each press on a colour panel takes the
        // next answer queued in colours.
        Services().colorDialog = &colours;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        // Defaults: red solid pen 1, yellow solid brush, 宋体 12 pixels.
        QCOMPARE(editor.nextObjectStyle().pen.color(), QColor(Qt::red));
        QCOMPARE(editor.nextObjectStyle().brush, QBrush(Qt::yellow, Qt::SolidPattern));
        QCOMPARE(editor.nextObjectStyle().font.family(), QStringLiteral("宋体"));
        QCOMPARE(editor.nextObjectStyle().font.pixelSize(), 12);
        QCOMPARE(editor.spePenWidth->value(), 1);

        editor.sbInsertRect->click();
        canvas.drag(QPointF(10, 10), QPointF(50, 50));
        editor.sbInsertLine->click();
        canvas.drag(QPointF(60, 10), QPointF(90, 40));
        QList<EditObject *> objs = editor.objects();
        QCOMPARE(objs.size(), 2);
        // Only the rectangle is selected, so the first colour change must skip the line.
        objs[0]->setSelected(true);

        colours.answers.enqueue(QColor(Qt::green));
        QTest::mousePress(editor.pnlPenColor, Qt::LeftButton);
        QCOMPARE(objs[0]->style().pen.color(), QColor(Qt::green));
        QCOMPARE(objs[1]->style().pen.color(), QColor(Qt::red)); // not selected
        QCOMPARE(editor.nextObjectStyle().pen.color(), QColor(Qt::green));
        objs[1]->setSelected(true);
        QTest::mousePress(editor.pnlPenColor, Qt::RightButton); // cancelled: green all the same
        QCOMPARE(objs[1]->style().pen.color(), QColor(Qt::green));

        const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                     Qt::DashDotDotLine, Qt::NoPen};
        // Setting the index in code does not emit activated in Qt, so the signal is emitted by
        // hand. Item i must give pens[i].
        for (int i = 0; i < 6; ++i) {
            editor.cmbPenStyle->setCurrentIndex(i);
            emit editor.cmbPenStyle->activated(i);
            QCOMPARE(objs[0]->style().pen.style(), pens[i]);
        }
        // The inside frame keeps a thick outline within the box: 10 wide at (10,10)-(50,50).
        editor.spePenWidth->setValue(10);
        emit editor.cmbPenStyle->activated(0);
        // A 10-wide pen centred on the edge at x = 10 covers x 5 to 15, so x = 7 is green. Item 6
        // draws the same solid line inside the box, covering x 10 to 20, so x = 7 shows the grey
        // background and x = 13 is green.
        QVERIFY(near(editor.composedPicture().pixelColor(7, 30), Qt::green));
        emit editor.cmbPenStyle->activated(6);
        QCOMPARE(objs[0]->style().pen.style(), Qt::SolidLine);
        QVERIFY(near(editor.composedPicture().pixelColor(7, 30), QColor(128, 128, 128)));
        QVERIFY(near(editor.composedPicture().pixelColor(13, 30), Qt::green));
        // By now both objects are selected; the line is checked for each brush item.
        const Qt::BrushStyle brushes[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern,
                                          Qt::VerPattern, Qt::BDiagPattern, Qt::FDiagPattern,
                                          Qt::CrossPattern, Qt::DiagCrossPattern};
        for (int i = 0; i < 8; ++i) {
            emit editor.cmbBrushStyle->activated(i);
            QCOMPARE(objs[1]->style().brush.style(), brushes[i]);
        }
        // The width box acts on its own value change, with no activated signal.
        editor.spePenWidth->setValue(7);
        QCOMPARE(objs[0]->style().pen.width(), 7);
        QCOMPARE(editor.nextObjectStyle().pen.width(), 7);

        // Bold and italic add to the style; "正常" clears it and lets the other boxes up.
        editor.cbFSBold->click();
        editor.cbFSItalic->click();
        QVERIFY(objs[0]->style().font.bold() && objs[0]->style().font.italic());
        QVERIFY(!editor.cbFSNormal->isChecked());
        // Unticking italic leaves bold in place.
        editor.cbFSItalic->click();
        QVERIFY(objs[0]->style().font.bold() && !objs[0]->style().font.italic());
        // 正常 clears bold on every selected object and on the next style, and unticks the bold box.
        editor.cbFSNormal->click();
        QVERIFY(!objs[1]->style().font.bold());
        QVERIFY(!editor.cbFSBold->isChecked());
        QVERIFY(!editor.nextObjectStyle().font.bold());

        // The chooser returns the font it is given at 30 pixels, so the test can see where the
        // result goes.
        editor.setFontChooser([](const QFont &f) {
            QFont big = f;
            big.setPixelSize(30);
            return std::optional<QFont>(big);
        });
        editor.sbFontSetup->click();
        QCOMPARE(objs[1]->style().font.pixelSize(), 30);
        QCOMPARE(editor.nextObjectStyle().font.pixelSize(), 30);
    }

    // The picture chosen in "需插入的图片" goes to the next picture object and to the selected
    // ones; a file that cannot be read changes nothing. Zoom to a dragged rectangle.
    void pictureObjectsAndZoom()
    {
        QTemporaryDir dir;
        const QString file = greyPicture(dir, "a.jpg");
        QImage blue(20, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // The BMP is a 20 × 10 blue picture. The JPEG is opened for writing only, which leaves an
        // empty file that cannot be read as a picture.
        const QString insert = dir.filePath("insert.bmp"), broken = dir.filePath("broken.jpg");
        QVERIFY(blue.save(insert));
        QFile(broken).open(QIODevice::WriteOnly);
        testing::ScopedServices services;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        editor.sbInsertImg->click();
        // The first picture object is drawn before any picture is chosen, so it has none.
        canvas.drag(QPointF(10, 10), QPointF(50, 30));
        EditObject *first = editor.objects().first();
        QVERIFY(first->style().picture.isNull());
        first->setSelected(true);
        QString answer = insert;
        editor.setPictureChooser([&] { return answer; });
        // A press on the picture panel asks the chooser. A readable file goes to the selected
        // object.
        QTest::mousePress(editor.imgE1, Qt::LeftButton);
        QCOMPARE(first->style().picture.size(), QSize(20, 10));
        answer = broken;
        // The unreadable file leaves the previously chosen picture in the next style.
        QTest::mousePress(editor.imgE1, Qt::LeftButton);
        QCOMPARE(editor.nextObjectStyle().picture.size(), QSize(20, 10));
        // The picture tool is still active, so this drag makes a second object. The blue picture
        // fills its box, and (80,70) is the box's centre.
        canvas.drag(QPointF(60, 60), QPointF(100, 80));
        QCOMPARE(editor.objects().last()->style().picture.size(), QSize(20, 10));
        QVERIFY(near(editor.composedPicture().pixelColor(80, 70), Qt::blue));

        editor.sbZoomRect->click();
        // After zooming to the dragged 50 × 50 area the test expects a scale above 4. Restoring
        // the size sets it back to exactly 1.
        canvas.drag(QPointF(0, 0), QPointF(50, 50));
        QVERIFY(editor.imgEV1->transform().m11() > 4);
        editor.sbRestoreSize->click();
        QCOMPARE(editor.imgEV1->transform().m11(), 1.0);
    }

    void deleteCommands()
    {
        QTemporaryDir dir;
        const QString file = greyPicture(dir, "a.jpg");
        testing::ScopedServices services;
        auto &shown = services.messages.shown;
        TFrmImgProc editor({file});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};

        // With no objects, delete-all only shows an information message; nothing is asked.
        editor.sbDelAllObj->click();
        QCOMPARE(shown.last().kind, ui::MessageKind::Info);
        QCOMPARE(shown.last().text, QStringLiteral("图片中无对象！"));
        editor.sbInsertCircle->click();
        // Three circles side by side, 30 pixels wide, at x 10, 50 and 90.
        for (int i = 0; i < 3; ++i)
            canvas.drag(QPointF(10 + 40 * i, 10), QPointF(40 + 40 * i, 40));
        QCOMPARE(editor.objects().size(), 3);

        // The Delete key with nothing selected gives the hint to select first; nothing is asked.
        QTest::keyClick(editor.imgEV1, Qt::Key_Delete);
        QCOMPARE(shown.last().text, QStringLiteral("请先选择需删除的对象！"));
        editor.objects()[0]->setSelected(true);
        editor.objects()[2]->setSelected(true);
        // No keeps all three objects. The question states the count of selected objects, here 2.
        // The Yes that follows removes both and leaves one.
        services.messages.answers.enqueue(ui::No);
        editor.sbDelObj->click();
        QCOMPARE(shown.last().kind, ui::MessageKind::Question);
        QCOMPARE(shown.last().caption, QStringLiteral("请您确认"));
        QCOMPARE(shown.last().text,
                 QStringLiteral("您真的要删除当前选中的 2 个对象吗？\r\r请注意：此操作不可恢复！"));
        QCOMPARE(editor.objects().size(), 3);
        services.messages.answers.enqueue(ui::Yes);
        editor.sbDelObj->click();
        QCOMPARE(editor.objects().size(), 1);

        // Ctrl+A selects the one object left, and Escape clears the selection.
        QTest::keyClick(editor.imgEV1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(editor.selectedObjects().size(), 1);
        QTest::keyClick(editor.imgEV1, Qt::Key_Escape);
        QCOMPARE(editor.selectedObjects().size(), 0);
        services.messages.answers.enqueue(ui::Yes);
        editor.sbDelAllObj->click();
        QCOMPARE(shown.last().text, QStringLiteral("您真的要删除当前图像中的全部对象吗？（共 1 个对象）"
                                                   "\r\r请注意：此操作不可恢复！"));
        QVERIFY(editor.objects().isEmpty());
    }

    // A new object enables "保存"; "保存" answered No reloads the file but keeps the objects
    // and the flag; a switch answered No drops them. Saving paints the objects onto a copy: a
    // box moved after a save leaves no trace where it was.
    void objectsAreChangesAndAreSavedPainted()
    {
        QTemporaryDir dir;
        // Two pictures of different greys, 128 and 60.
        const QString a = greyPicture(dir, "a.jpg"), b = greyPicture(dir, "b.jpg", 60);
        testing::ScopedServices services;
        TFrmImgProc editor({a, b});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        QVERIFY(!editor.sbSave->isEnabled());
        editor.sbInsertRect->click();
        canvas.drag(QPointF(10, 10), QPointF(50, 50));
        QVERIFY(editor.sbSave->isEnabled());
        // Sharpening adds an undo step. Save answered No reloads the file: the objects and the
        // enabled save button stay, while the undo history is gone.
        editor.sbSharpen->click();
        services.messages.answers.enqueue(ui::No);
        editor.sbSave->click();
        QCOMPARE(editor.objects().size(), 1);
        QVERIFY(editor.sbSave->isEnabled());
        QVERIFY(!editor.sbUndo->isEnabled()); // the reload starts a new history

        editor.sbInsertText->click();
        // A click with the text tool makes a text object that takes the keyboard focus, so the
        // typed keys become its text.
        canvas.click(QPointF(100, 100));
        EditObject *text = editor.objects().last();
        QCOMPARE(text->kind(), EditObject::Text);
        QVERIFY(text->textItem()->hasFocus());
        QTest::keyClicks(editor.imgEV1, "WW");
        QCOMPARE(text->text(), QStringLiteral("WW"));
        QCOMPARE(editor.objects().size(), 2); // typing went to the text, not to the commands

        services.messages.answers.enqueue(ui::Yes);
        editor.sbSave->click();
        QVERIFY(!editor.sbSave->isEnabled());
        QImage saved = imaging::loadJpeg(a);
        // The saved file has the yellow rectangle brush at (30,30). The document picture is still
        // grey there, so the objects were painted onto a copy.
        QVERIFY(near(saved.pixelColor(30, 30), Qt::yellow));
        QVERIFY(near(saved.pixelColor(100 + 2, 100 + 2), Qt::yellow)); // the text's box
        QCOMPARE(editor.objects().size(), 2); // still editable
        QVERIFY(near(editor.document().picture().pixelColor(30, 30), QColor(128, 128, 128)));

        // Moved with the mouse in object mode.
        editor.sbSelObj->click();
        // Press inside the rectangle and move in four steps of 25 pixels to (130,30); the object's
        // position becomes (100,0).
        canvas.press(QPointF(30, 30));
        for (int step = 1; step <= 4; ++step)
            canvas.move(QPointF(30 + 25 * step, 30));
        canvas.release(QPointF(130, 30));
        QCOMPARE(editor.objects().first()->pos(), QPointF(100, 0));
        QVERIFY(editor.sbSave->isEnabled());
        services.messages.answers.enqueue(ui::Yes);
        editor.sbSave->click();
        saved = imaging::loadJpeg(a);
        // The second save starts again from the unpainted picture, so the old place of the box is
        // grey and only the new place is yellow.
        QVERIFY(near(saved.pixelColor(30, 30), QColor(128, 128, 128)));
        QVERIFY(near(saved.pixelColor(130, 30), Qt::yellow));

        // A new line object makes a change. Switching to the other picture with the answer No
        // drops the objects and disables save.
        editor.sbInsertLine->click();
        canvas.drag(QPointF(10, 100), QPointF(60, 100));
        services.messages.answers.enqueue(ui::No);
        editor.selectThumbnail(1);
        QCOMPARE(editor.currentFile(), b);
        QVERIFY(editor.objects().isEmpty());
        QVERIFY(!editor.sbSave->isEnabled());
    }

    // The viewer's editor: objects and crop never enable "保存", a switch asks nothing.
    void saveAsOnlyNeverCountsChanges()
    {
        QTemporaryDir dir;
        const QString a = greyPicture(dir, "a.jpg"), b = greyPicture(dir, "b.jpg", 60);
        testing::ScopedServices services;
        // Options{true} makes the save-as-only editor.
        TFrmImgProc editor({a, b}, TFrmImgProc::Options{true});
        testing::showEditor(editor);
        EditorCanvas canvas{editor};
        QCOMPARE(editor.sbExit->text(), QStringLiteral("退出处理(&X)"));
        editor.sbInsertRect->click();
        canvas.drag(QPointF(10, 10), QPointF(50, 50));
        // A selection from (0,0) to (100,100) lies inside the picture, so the crop answered Yes
        // goes ahead.
        editor.sbSelRect->click();
        canvas.drag(QPointF(0, 0), QPointF(100, 100));
        services.messages.answers.enqueue(ui::Yes);
        editor.sbImgCut->click();
        QVERIFY(!editor.sbSave->isEnabled());
        const int asked = services.messages.shown.size();
        // No question is asked on the switch: the count of shown messages stays the same, and the
        // objects of the first picture are gone.
        editor.selectThumbnail(1);
        QCOMPARE(services.messages.shown.size(), asked);
        QCOMPARE(editor.currentFile(), b);
        QVERIFY(editor.objects().isEmpty());
    }
};

// QTEST_MAIN makes the application object and runs each private slot in turn. The _data slot gives
// unitsTable one run per row.
QTEST_MAIN(TestImgEditObjects)
#include "tst_imgedit_objects.moc"
