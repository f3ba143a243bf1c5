// Grabs the image editor and its dialogs for looking at them (not a test):
// imgedit_shots <output prefix>. Shows the editor at the workstation's window size and at the
// screen's size, with a selection, measurements and annotation objects drawn.

#include "common/imaging/UImgBCSetup.h"
#include "common/imaging/UImgProc.h"
#include "common/imaging/UImgWCSetup.h"
#include "platform/imaging/Jpeg.h"
#include "tests/common/imaging/EditorCanvas.h"
#include "tests/support/BlankDbFixture.h"
#include "workstation/acquisition/UWCSetup1.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

namespace {

// Paints a diagonal gradient from the given hue to the hue 60 further on, wrapped at 360, with an
// orange ellipse over the middle third. The loop below passes hues 0, 70, 140 and 210, so the end
// hues are 60, 130, 200 and 270 and the four pictures look different from one another.
QImage samplePicture(int w, int h, int hue)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(hue, 180, 90));
    g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 230));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(230, 120, 40));
    p.drawEllipse(QRect(w / 3, h / 4, w / 3, h / 2));
    return img;
}

// Waits 300 ms so that pending layout and paint events have run before the widget is grabbed. Then
// prints the path, so the caller learns each file as it is written.
void grab(QWidget *w, const QString &path)
{
    QTest::qWait(300);
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument every shot is named after the prefix "imgedit".
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("imgedit");
    testing::BlankDbFixture fx;
    // Puts one named colour set with offsets 40, 0 and -30 into the blank database that the editor
    // and the dialogs below are given.
    fx.db.execute("INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES ('暖色', 40, 0, -30)");
    QTemporaryDir dir;
    QStringList files;
    // Writes four JPEG files at quality 90 with non-ASCII names into a temporary folder that is
    // removed when the program ends.
    for (int i = 0; i < 4; ++i) {
        files << dir.filePath(QStringLiteral("图像%1.jpg").arg(i + 1));
        imaging::saveJpeg(samplePicture(640, 480, i * 70), files.last(), 90);
    }
    const QSize screen = app.primaryScreen()->availableGeometry().size();
    // Two passes: one at the workstation's window size and one at the screen's available area. The
    // width goes into each file name, so the two passes never overwrite each other's shots.
    for (const QSize size : {QSize(1016, 740), screen}) {
        TFrmImgProc editor(files, {false, &fx.db});
        editor.resize(size);
        editor.show();
        // A window that never appears would only give blank grabs, so the program stops with
        // status 1.
        if (!QTest::qWaitForWindowExposed(&editor)) {
            std::fprintf(stderr, "the image editor was never shown: no shots taken\n");
            return 1;
        }
        testing::EditorCanvas canvas{editor};
        // Each tool is picked by its button before the canvas is used: a circle selection, an area
        // measurement closed by the double click, a dragged length, a three-click angle, a
        // rectangle and a text. The object-selection tool is picked last, before the shot.
        editor.sbSelCircle->click();
        canvas.drag(QPointF(40, 40), QPointF(200, 160));
        editor.sbMeasureArea->click();
        canvas.clickPoints({QPointF(300, 60), QPointF(420, 60), QPointF(420, 150), QPointF(300, 150)});
        editor.sbMeasureDragLen->click();
        canvas.drag(QPointF(60, 300), QPointF(260, 300));
        editor.sbInserAngle->click();
        for (QPointF p : {QPointF(520, 300), QPointF(450, 380), QPointF(560, 420)})
            canvas.click(p);
        editor.sbInsertRect->click();
        canvas.drag(QPointF(300, 200), QPointF(380, 260));
        editor.sbInsertText->click();
        canvas.click(QPointF(60, 380));
        // The text object is the last one made, so it gets the caption.
        editor.objects().last()->setText(QStringLiteral("左侧 37.5℃"));
        editor.sbSelObj->click();
        grab(&editor, QStringLiteral("%1-editor-%2.png").arg(prefix).arg(size.width()));
        // The right button stays pressed while the second shot is taken and is only released after
        // it.
        QTest::mousePress(editor.imgEV1->viewport(), Qt::RightButton, {}, canvas.at(QPointF(200, 200)));
        grab(&editor, QStringLiteral("%1-magnifier-%2.png").arg(prefix).arg(size.width()));
        QTest::mouseRelease(editor.imgEV1->viewport(), Qt::RightButton, {}, canvas.at(QPointF(200, 200)));
        // Clears the window's modified flag before the editor is hidden and then destroyed at the
        // end of the pass.
        editor.setWindowModified(false);
        editor.hide();
    }
    // Two dialogs: one with the viewer flag off and one with it on. The constructor takes the
    // opposite of the flag, and the file name says "ws" or "viewer".
    for (bool viewer : {false, true}) {
        TFrmImgWCSetup wc(&fx.db, !viewer);
        wc.setSource(samplePicture(640, 480, 0));
        wc.show();
        // The slider is moved after the dialog is shown, so the shot shows a changed value rather
        // than the start value.
        wc.TR->setValue(60);
        grab(&wc, QStringLiteral("%1-wc-%2.png").arg(prefix).arg(viewer ? "viewer" : "ws"));
    }
    TFrmImgBCSetup bc;
    bc.setSource(samplePicture(640, 480, 200));
    bc.show();
    bc.TContrast->setValue(40);
    grab(&bc, prefix + QStringLiteral("-bc.png"));
    // The dialog's first callback reads this local array and its second overwrites it; the third
    // is left empty.
    std::array<int, 3> live{20, 0, -10};
    TFrmWCSetup1 live1(&fx.db, nullptr,
                       {[&] { return live; }, [&](int r, int g, int b) { live = {r, g, b}; }, {}});
    live1.show();
    grab(&live1, prefix + QStringLiteral("-wcsetup1.png"));
    return 0;
}
