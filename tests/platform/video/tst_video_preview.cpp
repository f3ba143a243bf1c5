/*
 * Tests the video preview against the test backend: frame size and colour per device, size and
 * rotation, a start that fails, channel offsets that tint only the shown frame, picture
 * adjustments and the seconds overlay, and dropping frames the user-interface thread has not
 * taken. It also checks the widget's letterboxing and the shutter sound's wave header. Each test
 * builds its own backend and preview. Checks that follow a settings change read the second frame
 * from nextFrame, because the first may predate the change.
 */
#include "platform/video/Preview.h"
#include "platform/video/SoundPlayer.h"
#include "platform/video/VideoBackend.h"
#include "platform/video/VideoWidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

QColor deviceColour(int device)
{
    // at() asserts the index is in range, so device must be an index into the backend's colour
    // list.
    return QColor::fromRgb(video::TestVideoBackend::colours().at(device));
}

// The next frame the preview shows (a null image when none comes).
QImage nextFrame(video::Preview &preview)
{
    // The spy must exist before waiting, or a frame emitted meanwhile would be lost; if none comes
    // within 10 s the caller gets a null image.
    QSignalSpy spy(&preview, &video::Preview::frameReady);
    if (!spy.wait(10000))
        return {};
    // The frame is the signal's first argument; last() takes the newest emission if several
    // arrived during the wait.
    return spy.last().at(0).value<QImage>();
}

} // namespace

class TestVideoPreview : public QObject
{
    Q_OBJECT

private slots:
    void framesCarryTheDevicePicture_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("first device") << 0 << QSize(320, 240) << 0 << QSize(320, 240);
        QTest::newRow("second device") << 1 << QSize(352, 288) << 0 << QSize(352, 288);
        // An invalid size asks for the device's default, which this row expects to be 640x480.
        QTest::newRow("no size: device default") << 0 << QSize() << 0 << QSize(640, 480);
        // A 90 degree turn swaps the sides, so 320x240 comes out as 240x320; 180 keeps them.
        QTest::newRow("turned 90") << 0 << QSize(320, 240) << 90 << QSize(240, 320);
        QTest::newRow("turned 180") << 1 << QSize(320, 240) << 180 << QSize(320, 240);
    }
    void framesCarryTheDevicePicture()
    {
        QFETCH(int, device);
        QFETCH(QSize, asked);
        QFETCH(int, rotation);
        QFETCH(QSize, expected);
        video::TestVideoBackend backend;
        video::Preview preview(backend);
        video::PreviewSettings s;
        s.device = device;
        s.size = asked;
        s.rotation = rotation;
        QVERIFY2(preview.start(s), qPrintable(preview.lastError()));
        const QImage frame = nextFrame(preview);
        QCOMPARE(frame.size(), expected);
        // The centre pixel must match the device's own colour, which tells device 0's picture from
        // device 1's.
        QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), deviceColour(device));
        QCOMPARE(preview.grabFrame().size(), expected);
        preview.stop();
        QVERIFY(!preview.isRunning());
        // After stop the preview keeps no frame, so grabFrame returns a null image.
        QVERIFY(preview.grabFrame().isNull());
    }

    void missingDeviceDoesNotStart()
    {
        video::TestVideoBackend backend(1);
        video::Preview preview(backend);
        video::PreviewSettings s;
        s.device = 1;
        // Device 1 is missing from this backend, so start must fail, leave the preview stopped and
        // set an error text.
        QVERIFY(!preview.start(s));
        QVERIFY(!preview.isRunning());
        QVERIFY(!preview.lastError().isEmpty());
    }

    void offsetsTintTheShownFrameOnly()
    {
        video::TestVideoBackend backend;
        video::Preview preview(backend);
        video::PreviewSettings s;
        s.size = QSize(160, 120);
        QVERIFY(preview.start(s));
        preview.setChannelOffsets(50, 0, -50);
        QImage shown = nextFrame(preview);
        shown = nextFrame(preview); // the first may have been taken before the change
        // Each channel is offset and clamped: 220+50=270 becomes 255, 100 stays, 30-50=-20 becomes
        // 0.
        QCOMPARE(shown.pixelColor(10, 10), QColor(255, 100, 0)); // device 0 is (220, 100, 30)
        // grabFrame still returns the untinted device colour, because the offsets apply only to
        // what is shown.
        QCOMPARE(preview.grabFrame().pixelColor(10, 10), QColor(220, 100, 30));
        preview.setChannelOffsets(0, 0, 0);
        nextFrame(preview);
        QCOMPARE(nextFrame(preview).pixelColor(10, 10), QColor(220, 100, 30));
    }

    void pictureAdjustmentsAndOverlayChangeTheFrames()
    {
        video::TestVideoBackend backend;
        video::Preview preview(backend);
        video::PreviewSettings s;
        s.size = QSize(320, 240);
        s.saturation = -50; // no colour left
        QVERIFY(preview.start(s));
        nextFrame(preview);
        QColor grey = nextFrame(preview).pixelColor(100, 100);
        // With no colour left, red and blue may differ by rounding only, up to 3.
        QVERIFY2(qAbs(grey.red() - grey.blue()) <= 3, qPrintable(grey.name()));
        preview.setPictureAdjustments(0, 0, 0, 0);
        nextFrame(preview);
        // With all four adjustments at 0 the frame is again exactly the device colour.
        QCOMPARE(nextFrame(preview).pixelColor(100, 100), deviceColour(0));

        // The time overlay writes into the top-left corner of the frame.
        preview.setTimeOverlay(true);
        nextFrame(preview);
        const QImage withTime = nextFrame(preview);
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 160; ++x)
                changed += withTime.pixelColor(x, y) != deviceColour(0);
        // More than 20 pixels in the 160x40 top-left area must differ, while a pixel far from the
        // corner stays untouched.
        QVERIFY(changed > 20);
        QCOMPARE(withTime.pixelColor(300, 200), deviceColour(0));

        // It counts whole seconds: pictures of one second carry the same text (at most one of
        // these pairs straddles a second), a picture a second later another.
        const QRect corner(0, 0, 200, 40);
        QList<QImage> run;
        for (int i = 0; i < 4; ++i)
            run << nextFrame(preview).copy(corner);
        bool sameSecond = false;
        for (int i = 1; i < run.size(); ++i)
            sameSecond = sameSecond || run[i] == run[i - 1];
        // Of the three neighbouring pairs, at most one crosses a second boundary, so at least one
        // pair must be identical.
        QVERIFY(sameSecond);
        // Waiting more than a second guarantees the next overlay shows another value.
        QTest::qWait(1100);
        nextFrame(preview);
        QVERIFY(nextFrame(preview).copy(corner) != run.last());
    }

    void onlyTheNewestFrameWaits()
    {
        video::TestVideoBackend backend;
        video::Preview preview(backend);
        video::PreviewSettings s;
        s.size = QSize(64, 48);
        QVERIFY(preview.start(s));
        nextFrame(preview);
        QSignalSpy spy(&preview, &video::Preview::frameReady);
        // The user-interface thread is busy while the device goes on delivering.
        const quint64 before = preview.framesReceived();
        // The test thread sleeps in 5 ms steps, up to 10 s, without running the event loop, so the
        // device keeps delivering while nothing is taken.
        for (int i = 0; i < 2000 && preview.framesReceived() < before + 5; ++i)
            QThread::msleep(5);
        QVERIFY(preview.framesReceived() >= before + 5);
        // Of at least five frames received, at least three must have replaced a waiting frame
        // rather than queued behind it.
        QVERIFY(preview.framesReplaced() >= 3);
        QCoreApplication::processEvents();
        // Once events run, only the single newest frame is announced.
        QCOMPARE(spy.count(), 1);
    }

    void widgetPaintsTheFrameKeepingItsShape()
    {
        video::VideoWidget w;
        w.resize(400, 200);
        QImage frame(200, 200, QImage::Format_RGB32);
        frame.fill(QColor(10, 200, 30));
        w.setFrame(frame);
        // A 200x200 frame in a 400x200 widget keeps its square shape and is centred: the left
        // margin is (400-200)/2=100.
        QCOMPARE(w.pictureRect(), QRect(100, 0, 200, 200));
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.pixelColor(200, 100), QColor(10, 200, 30));
        // The bars beside the picture are painted black.
        QCOMPARE(shot.pixelColor(20, 100), QColor(Qt::black));
        // Widget point (150,50) minus the picture's origin (100,0) gives picture point (50,50).
        QCOMPARE(w.toPicture(QPoint(150, 50)), QPoint(50, 50));
    }

    void shutterSoundIsAValidWave()
    {
        const QByteArray wav = video::shutterSoundWav();
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // A 44-byte header and a 4616-byte body.
        QCOMPARE(wav.size(), 44 + 4616);
        // Playing never blocks or throws, with or without a sound device.
        video::SoundPlayer player;
        // Only returning from play is checked; the sound itself is not verified.
        player.play(wav);
    }
};

// Creates the application object and runs every private slot, with each _data row where one is
// given.
QTEST_MAIN(TestVideoPreview)
#include "tst_video_preview.moc"
