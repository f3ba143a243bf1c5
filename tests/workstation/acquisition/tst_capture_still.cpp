/*
 * Tests taking still pictures: timestamp file names that skip taken names, composing a still by
 * crop, tint and turn, writing the JPEG through a temporary file and rename, stills from both live
 * views of a test video backend, and the error shown when the target folder cannot be written. The
 * composing tests check sizes and exact colours; the encoding test checks that saving straight
 * from a frame gives the same bytes as composing and then encoding.
 */
#include "platform/imaging/Jpeg.h"
#include "platform/system/Files.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"
#include "tests/support/FakeMessageService.h"
#include "workstation/acquisition/StillCapture.h"
#include "workstation/acquisition/VideoViews.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The 45 milliseconds appear in names as the last three digits, giving 20240305090703045.
const QDateTime Moment(QDate(2024, 3, 5), QTime(9, 7, 3, 45));

// JPEG is lossy, so colours are compared per channel within a tolerance rather than exactly.
bool close(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Gives up after ten seconds so a backend that never delivers fails the test instead of hanging
// it.
bool waitForFrame(video::Preview &p)
{
    QSignalSpy spy(&p, &video::Preview::frameReady);
    return spy.wait(10000);
}

} // namespace

class TestCaptureStill : public QObject
{
    Q_OBJECT

private slots:
    void fileNamesNeverCollide()
    {
        QTemporaryDir dir;
        QCOMPARE(QFileInfo(CaptureFileName(dir.path(), Moment)).fileName(), QStringLiteral("20240305090703045.jpg"));
        QCOMPARE(QDir(dir.path()).filePath(QStringLiteral("20240305090703045.jpg")), FreeCaptureFileName(dir.path(), Moment));
        // An existing name differing only in case counts as taken, so the free name moves one
        // millisecond on, from 045 to 046.
        QFile(dir.filePath(QStringLiteral("20240305090703045.JPG"))).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(FreeCaptureFileName(dir.path(), Moment)).fileName(), QStringLiteral("20240305090703046.jpg"));

        // Two stills in the same millisecond: two files, the first untouched.
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue = red;
        blue.fill(Qt::blue);
        // Both saves use the same moment, so the second must take another name and leave the red
        // file as it was.
        const StillResult a = SaveStill(red, dir.path(), Moment.addSecs(10));
        const StillResult b = SaveStill(blue, dir.path(), Moment.addSecs(10));
        QVERIFY(a.saved() && b.saved());
        QVERIFY(a.path != b.path);
        QVERIFY(close(imaging::loadJpeg(a.path).pixelColor(5, 5), Qt::red));
        QVERIFY(close(imaging::loadJpeg(b.path).pixelColor(5, 5), Qt::blue));
    }

    void composeOrder_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("whitePoint"); // outside the shape (or none: (-1,-1))
        QTest::newRow("whole picture") << 0 << 0 << QSize(640, 480) << QPoint(-1, -1);
        // The circle crops a 640 × 480 frame to a 480 × 480 square; a corner then lies outside the
        // circle.
        QTest::newRow("circle") << 1 << 0 << QSize(480, 480) << QPoint(2, 2);
        // The ellipse keeps the frame's size, so only its corners fall outside the shape.
        QTest::newRow("ellipse") << 2 << 0 << QSize(640, 480) << QPoint(2, 477);
        QTest::newRow("turned") << 0 << 90 << QSize(480, 640) << QPoint(-1, -1);
        // After a 270° turn the square stays 480 × 480, and (477, 2) is still a corner outside the
        // circle.
        QTest::newRow("circle turned") << 1 << 270 << QSize(480, 480) << QPoint(477, 2);
    }
    void composeOrder()
    {
        QFETCH(int, shape);
        QFETCH(int, rotate);
        QFETCH(QSize, size);
        QFETCH(QPoint, whitePoint);
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(QColor(220, 100, 30));
        CaptureViewOptions o;
        o.capImgShape = shape;
        o.red = 50;
        o.blue = -50;
        o.rotate = rotate;
        const QImage still = ComposeCaptureViewStill(frame, o);
        QCOMPARE(still.size(), size);
        // Worked tint: red 220 + 50 clamps to 255, blue 30 − 50 clamps to 0, and green 100 is
        // untouched.
        QCOMPARE(still.pixelColor(still.width() / 2, still.height() / 2), QColor(255, 100, 0));
        // The tint comes after the crop, so it colours the white outside as well.
        if (whitePoint.x() >= 0)
            QCOMPARE(still.pixelColor(whitePoint), QColor(255, 255, 205));
    }

    // The capture view's still, made while it is encoded, is the file of composing the still and
    // then saving it, to the byte, for every shape, tint and turn; the file appears under its
    // name only whole (written beside, then renamed), and nothing else is left in the folder.
    void stillEncodedWhileMadeIsTheComposedStill_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<int>("rotate");
        // The 45° turn is included alongside the right angles; with two shapes and two tints that
        // makes 20 rows before the three extra ones.
        for (const int rotate : {0, 90, 180, 270, 45})
            for (const bool tinted : {false, true}) {
                QTest::addRow("circle %d%s", rotate, tinted ? " tinted" : "") << 1 << false << tinted << rotate;
                QTest::addRow("whole %d%s", rotate, tinted ? " tinted" : "") << 0 << false << tinted << rotate;
            }
        QTest::newRow("ellipse 90 tinted") << 2 << false << true << 90;
        QTest::newRow("selection 270 tinted") << 0 << true << true << 270;
        QTest::newRow("selection") << 0 << true << false << 0;
    }
    void stillEncodedWhileMadeIsTheComposedStill()
    {
        QFETCH(int, shape);
        QFETCH(bool, selection);
        QFETCH(bool, tinted);
        QFETCH(int, rotate);
        // Large enough to be made on several threads; noise, so that every pixel counts.
        QImage frame(1280, 720, QImage::Format_RGB32);
        quint32 state = 5;
        for (int y = 0; y < frame.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                // A fixed seed and linear congruential step give the same noise every run; the
                // alpha byte is forced opaque.
                state = state * 1664525u + 1013904223u;
                line[x] = 0xff000000u | (state >> 8);
            }
        }
        CaptureViewOptions o;
        o.capImgShape = shape;
        if (selection)
            o.selection = imaging::Shape::polygonShape(QPolygon({{100, 40}, {900, 90}, {500, 700}, {60, 600}}));
        if (tinted) {
            o.red = 50;
            o.green = -20;
            o.blue = -50;
        }
        o.rotate = rotate;
        QTemporaryDir dir;
        // The "unset" start makes the emptiness check fail if the hook never reports the temporary
        // step.
        QByteArray atTemporary = "unset", atRenamed;
        const QString expectedPath = CaptureFileName(dir.path(), Moment);
        const auto readBack = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // At each write step the hook reads the final name: it must not exist yet after the
        // temporary write and must hold the full bytes after the rename.
        sys::SetAtomicWriteHook([&](const QString &path, sys::AtomicWriteStep step) {
            QCOMPARE(path, expectedPath);
            if (step == sys::AtomicWriteStep::TemporaryWritten)
                atTemporary = QFileInfo::exists(path) ? readBack(path) : QByteArray();
            else if (step == sys::AtomicWriteStep::Renamed)
                atRenamed = readBack(path);
        });
        // The hook is cleared even when a failed comparison returns early, so later tests do not
        // run with it.
        const auto unhook = qScopeGuard([] { sys::SetAtomicWriteHook({}); });
        const StillResult r = SaveCaptureViewStill(frame, o, dir.path(), Moment);
        QVERIFY2(r.saved(), qPrintable(r.error));
        QCOMPARE(r.path, expectedPath);
        // The reference is compose-then-encode at the same quality; the saved file must match it
        // byte for byte.
        const QByteArray expected = imaging::encodeJpeg(ComposeCaptureViewStill(frame, o), StillJpegQuality);
        QVERIFY(!expected.isEmpty());
        QVERIFY(readBack(r.path) == expected);
        QVERIFY(atTemporary.isEmpty()); // nothing under the name before the rename
        QVERIFY(atRenamed == expected);
        // Hidden files are listed too, so a leftover temporary file would make the list longer
        // than one name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(r.path).fileName()});
    }

    void operatorSelectionIsCropped()
    {
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        CaptureViewOptions o;
        o.selection = imaging::Shape::rectangle(QRect(100, 50, 200, 100));
        QCOMPARE(ComposeCaptureViewStill(frame, o).size(), QSize(200, 100));
        // With the circle set, the crop is the 480 × 480 circle instead of the 200 × 100
        // selection.
        o.capImgShape = 1; // the circle replaces the operator's selection
        QCOMPARE(ComposeCaptureViewStill(frame, o).size(), QSize(480, 480));
    }

    void liveStillsFromBothViews()
    {
        testing::ScopedServices services;
        QTemporaryDir root;
        // The folder does not exist yet; a successful save shows that it is created on the way.
        const QString folder = root.filePath(QStringLiteral("2024001")); // not there yet
        video::TestVideoBackend backend;
        VideoViews views(backend);
        QVERIFY(views.HasVideoDevice());

        // Nothing is captured before the view runs.
        QVERIFY(!CaptureViewStill(views.captureView(), folder, {}, Moment).saved());

        QVERIFY(views.StartCapturePreview(0, 1, 640, 480, QString()));
        views.captureView().setChannelOffsets(50, 0, -50);
        QVERIFY(waitForFrame(views.captureView()));
        CaptureViewOptions o;
        // The still takes its tint from these options, so the view's offsets are copied into them.
        o.red = views.captureView().redOffset();
        o.green = views.captureView().greenOffset();
        o.blue = views.captureView().blueOffset();
        o.rotate = 90;
        const StillResult still = CaptureViewStill(views.captureView(), folder, o, Moment);
        QVERIFY2(still.saved(), qPrintable(still.error));
        QCOMPARE(QFileInfo(still.path).fileName(), QStringLiteral("20240305090703045.jpg"));
        const QImage saved = imaging::loadJpeg(still.path);
        // The 90° turn makes the 640 × 480 frame 480 × 640.
        QCOMPARE(saved.size(), QSize(480, 640));
        // The backend's colour (220, 100, 30) with +50 red and −50 blue gives (255, 100, 0).
        QVERIFY(close(saved.pixelColor(240, 320), QColor(255, 100, 0)));

        // The recording view's still is its frame as delivered: no tint of the capture view.
        RecordVideoSettings r;
        r.size = 2; // 640 × 480 in the test device's size list
        r.source = 1;
        QVERIFY(views.StartRecordingPreview(r, 0, false));
        // Starting the recording preview stops the capture view.
        QVERIFY(!views.captureView().isRunning());
        QVERIFY(waitForFrame(views.recordingView()));
        const StillResult plain = RecordViewStill(views.recordingView(), folder, Moment);
        QVERIFY(plain.saved());
        // Same moment as the first still, so the name collision is resolved by taking the next
        // free name.
        QVERIFY(plain.path != still.path);
        const QImage second = imaging::loadJpeg(plain.path);
        QCOMPARE(second.size(), QSize(640, 480));
        QVERIFY(close(second.pixelColor(320, 240), QColor(220, 100, 30)));
        // A successful capture shows no message at all.
        QVERIFY(services.messages.shown.isEmpty());
    }

    void failedSaveIsReported()
    {
        testing::ScopedServices services;
        QTemporaryDir root;
        // The examination's "folder" is a file: nothing can be written there.
        const QString folder = root.filePath(QStringLiteral("2024002"));
        // A plain file now sits where the folder should be.
        QFile(folder).open(QIODevice::WriteOnly);
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::green);
        const StillResult r = SaveFrameStill(frame, folder, Moment);
        QVERIFY(!r.saved());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].kind, ui::MessageKind::Error);
        // Only that file remains under the root: a failed save leaves no partial or temporary
        // file.
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }
};

QTEST_MAIN(TestCaptureStill)
#include "tst_capture_still.moc"
