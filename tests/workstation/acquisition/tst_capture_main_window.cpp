/*
 * Drives a full main window built by VideoWindowFixture, with test-pattern devices, through taking
 * stills by F2, the capture button and a double-click on the capture view. Each test sets the
 * video switch, waits for a frame and captures. It then checks the JPEGs in the examination's
 * folder, the thumbnail strip and any shown messages. Shape-capture choices are stored as system
 * parameters, read back with ReadSysParam and brought back by a second window made from the same
 * fixture.
 */
#include "platform/imaging/Jpeg.h"
#include "platform/ui/RadioGroup.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/VideoRules.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using testing::VideoWindowFixture;

namespace {

// Only *.jpg files, sorted by name.
QStringList stills(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // The event's button is always the left one. buttons is the state held during the event, so a
    // release passes NoButton.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestCaptureMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void f2SavesIntoTheExaminationAndTheStrip()
    {
        VideoWindowFixture f;
        auto main = f.window();
        // Turns the still a quarter, so the 640 by 480 frame is saved as 480 by 640.
        main->settings.CapImgRotate = 90;
        MainVideoArea &v = *main->videoArea;
        // Leaves the side panel on its second page; a capture must bring it back to the first.
        main->xpPC2->setCurrentIndex(1);
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(!v.sbCapImg->isHidden());
        // The offsets are added to red, green and blue: the device colour (220,100,30) becomes
        // (270,100,-20), clamped to (255,100,0).
        v.views().captureView().setChannelOffsets(50, 0, -50);
        // A still needs a frame to copy, so the test waits for the first one.
        QVERIFY(testing::waitForPicture(v.imgEV1));

        QSignalSpy captured(&v, &MainVideoArea::stillCaptured);
        QTest::keyClick(main.get(), Qt::Key_F2);
        QCOMPARE(captured.size(), 1);
        const QStringList files = stills(f.picDir()); // the folder did not exist before
        QCOMPARE(files.size(), 1);
        // The name is the 17-digit timestamp stem alone.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{17}\\.jpg$")).match(files[0]).hasMatch(), qPrintable(files[0]));
        const QString path = QDir(f.picDir()).filePath(files[0]);
        QCOMPARE(captured[0][0].toString(), path);
        const QImage saved = imaging::loadJpeg(path);
        QCOMPARE(saved.size(), QSize(480, 640)); // turned
        // The centre pixel of the turned 480 by 640 still.
        QVERIFY(testing::near(saved.pixelColor(240, 320), QColor(255, 100, 0))); // tinted (220,100,30)
        QCOMPARE(main->imgEMV1->strip()->count(), 1);
        QCOMPARE(main->imgEMV1->strip()->filePath(0), path);
        QCOMPARE(main->xpPC2->currentIndex(), 0);
        QVERIFY(f.services.messages.shown.isEmpty());

        // A second still in a row is a second file, never the first one replaced.
        v.sbCapImg->click();
        QCOMPARE(stills(f.picDir()).size(), 2);
        QCOMPARE(main->imgEMV1->strip()->count(), 2);
    }

    void recordingViewStill()
    {
        VideoWindowFixture f;
        auto main = f.window();
        main->settings.CapImgRotate = 90; // the recording view turns its own picture
        MainVideoArea &v = *main->videoArea;
        v.record.size = 2; // 640 × 480
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        v.views().captureView().setChannelOffsets(50, 0, -50); // not the recording view's
        QVERIFY(testing::waitForPicture(v.vg1));
        QTest::keyClick(main.get(), Qt::Key_F2);
        const QStringList files = stills(f.picDir());
        QCOMPARE(files.size(), 1);
        const QImage saved = imaging::loadJpeg(QDir(f.picDir()).filePath(files[0]));
        QCOMPARE(saved.size(), QSize(480, 640));
        // Turned like the capture still but untinted, since the offsets belong to the capture
        // view.
        QVERIFY(testing::near(saved.pixelColor(240, 320), testing::deviceColour(0)));
        QCOMPARE(main->imgEMV1->strip()->count(), 1);
    }

    // An examination whose stored folder lies outside the image root gets no folder made
    // there: F2 saves nothing and says why.
    void noFolderMadeOutsideTheImageRoot()
    {
        VideoWindowFixture f;
        auto main = f.window();
        const QString outside = f.folder.file(QStringLiteral("elsewhere/E2024001"));
        QVERIFY(QDir().mkpath(f.folder.file(QStringLiteral("elsewhere"))));
        MainVideoArea &v = *main->videoArea;
        // Points the examination's folder outside the image root, inside the fixture's folder.
        v.setPicDirSource([outside] { return outside; });
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(testing::waitForPicture(v.imgEV1));

        QTest::keyClick(main.get(), Qt::Key_F2);
        // Not even the last folder level is made.
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(main->imgEMV1->strip()->count(), 0);
        QCOMPARE(f.services.messages.shown.size(), 1);
        // The one message names the refused folder.
        QVERIFY(f.services.messages.shown.first().text.contains(outside));
    }

    void nothingToCapture_data()
    {
        QTest::addColumn<QString>("examNo");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("card");
        // Columns are examination number, video rule, switch item and card. With rule "1" and no
        // examination, capture is refused. With rule "0" and no examination, the folder source
        // yields an empty path.
        QTest::newRow("disconnected") << "E1" << "0" << int(VideoDisconnect) << 0;
        QTest::newRow("nothing selected") << "E1" << "0" << int(VideoNone) << 0;
        QTest::newRow("refused without examination") << "" << "1" << int(VideoCapture) << 0;
        QTest::newRow("no image folder") << "" << "0" << int(VideoCapture) << 0;
    }
    void nothingToCapture()
    {
        QFETCH(QString, examNo);
        QFETCH(QString, rule);
        QFETCH(int, item);
        QFETCH(int, card);
        VideoWindowFixture f;
        auto main = f.window(examNo, rule);
        main->settings.VideoCard = card;
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(item);
        // Waits only when the capture view runs; the other rows have no picture to wait for.
        if (v.views().captureView().isRunning())
            QVERIFY(testing::waitForPicture(v.imgEV1));
        QTest::keyClick(main.get(), Qt::Key_F2);
        // Both F2 and the capture slot are tried, and neither may make the folder.
        v.sbCapImgClick();
        QVERIFY(!QFileInfo::exists(f.picDir()));
        QCOMPARE(main->imgEMV1->strip()->count(), 0);
    }

    void partialCaptureIsStoredAndRestored()
    {
        VideoWindowFixture f;
        QRect chosen;
        {
            auto main = f.window();
            main->show();
            MainVideoArea &v = *main->videoArea;
            v.rgVideoSwitch->setItemIndex(VideoCapture);
            QVERIFY(!v.grbSel->isHidden());
            // The shape list stays disabled until the shaped capture option is picked.
            QVERIFY(!v.cbSelType->isEnabled());
            v.rgCapType->button(1)->click();
            QVERIFY(v.cbSelType->isEnabled());
            // Each choice is stored at once, not when the window closes.
            QCOMPARE(ReadSysParam(QStringLiteral("UseShapeCapture")), QStringLiteral("1"));
            QCOMPARE(ReadSysParam(QStringLiteral("CaptureShape")), QStringLiteral("0"));
            v.cbSelType->setCurrentIndex(1); // 圆形
            QCOMPARE(ReadSysParam(QStringLiteral("CaptureShape")), QStringLiteral("1"));
            QCOMPARE(v.imgEV1->tool(), imaging::Shape::Ellipse);

            QVERIFY(testing::waitForPicture(v.imgEV1));
            QTRY_VERIFY(!v.imgEV1->pictureRect().isEmpty());
            const QRect r = v.imgEV1->pictureRect();
            // Drags from a quarter to three quarters of the shown picture, giving a region half
            // its width and height.
            const QPoint from = r.topLeft() + QPoint(r.width() / 4, r.height() / 4);
            const QPoint to = r.topLeft() + QPoint(r.width() * 3 / 4, r.height() * 3 / 4);
            sendMouse(v.imgEV1, QEvent::MouseButtonPress, from, Qt::LeftButton);
            sendMouse(v.imgEV1, QEvent::MouseMove, to, Qt::LeftButton);
            sendMouse(v.imgEV1, QEvent::MouseButtonRelease, to, Qt::NoButton);
            chosen = v.imgEV1->selection().bounds();
            QVERIFY(chosen.width() > 100 && chosen.height() > 100);
            QCOMPARE(ReadSysParam(QStringLiteral("ShapeCaptureSize")), ShapeCaptureSizeText(chosen));

            // The still is the selection's rectangle, white outside the ellipse.
            QTest::keyClick(main.get(), Qt::Key_F2);
            const QStringList files = stills(f.picDir());
            QCOMPARE(files.size(), 1);
            const QImage saved = imaging::loadJpeg(QDir(f.picDir()).filePath(files[0]));
            QCOMPARE(saved.size(), chosen.size());
            // Pixel (1,1) lies outside the ellipse, so it must be white.
            QVERIFY(testing::near(saved.pixelColor(1, 1), Qt::white));
            QVERIFY(testing::near(saved.pixelColor(saved.width() / 2, saved.height() / 2), testing::deviceColour(0)));
        }
        // The next start brings the tool and the region back on the capture view.
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QCOMPARE(v.imgEV1->tool(), imaging::Shape::Ellipse);
        const QRect restored = v.imgEV1->selection().bounds();
        QCOMPARE(v.imgEV1->selection().kind, imaging::Shape::Ellipse);
        QCOMPARE(restored.size(), chosen.size());
        // Storing and restoring may shift the corner by one pixel through rounding.
        QVERIFY((restored.topLeft() - chosen.topLeft()).manhattanLength() <= 1);

        // Back to the whole picture: no tool, no region, stored.
        v.rgCapType->button(0)->click();
        QCOMPARE(v.imgEV1->tool(), imaging::Shape::None);
        QVERIFY(v.imgEV1->selection().isNull());
        QVERIFY(!v.cbSelType->isEnabled());
        QCOMPARE(ReadSysParam(QStringLiteral("UseShapeCapture")), QStringLiteral("0"));
    }

    void doubleClickCapturesWhenTheButtonIsShown()
    {
        VideoWindowFixture f;
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(testing::waitForPicture(v.imgEV1));
        // A double-click captures only while sbCapImg is visible.
        QTest::mouseDClick(v.imgEV1, Qt::LeftButton);
        QCOMPARE(stills(f.picDir()).size(), 1);
        // Once the button is hidden, a double-click saves nothing and the count stays 1.
        v.sbCapImg->hide();
        QTest::mouseDClick(v.imgEV1, Qt::LeftButton);
        QCOMPARE(stills(f.picDir()).size(), 1);
    }
};

QTEST_MAIN(TestCaptureMainWindow)
#include "tst_capture_main_window.moc"
