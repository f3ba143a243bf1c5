// Live views that fail: a device that stops after some frames or cannot start must not leave a
// picture that looks live, a capture button or a silent F2; a camera plugged in after the start
// is found when the operator chooses a live view.

#include "platform/ui/RadioGroup.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/VideoRules.h"

#include <QDir>
#include <QLabel>
#include <QToolButton>

using testing::VideoWindowFixture;

namespace {

const QString FailedMessage = QStringLiteral(
    "视频设备无法连接或已停止工作，视频已断开。\r\r请检查视频设备及其连接，然后重新选择“视频采集”或“录像窗口”。");

int errorsShown(const testing::FakeMessageService &messages)
{
    int n = 0;
    for (const auto &m : messages.shown)
        n += m.kind == ui::MessageKind::Error && m.text == FailedMessage && m.caption == QStringLiteral("错误提示");
    return n;
}

} // namespace

class TestVideoFailure : public QObject
{
    Q_OBJECT

private slots:
    void liveViewThatFails_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("failAfter"); // frames; 0: the device is missing and cannot start
        QTest::newRow("capture view stops") << int(VideoCapture) << 30;
        QTest::newRow("recording view stops") << int(VideoRecord) << 30;
        QTest::newRow("capture device missing") << int(VideoCapture) << 0;
        QTest::newRow("recording device missing") << int(VideoRecord) << 0;
    }
    void liveViewThatFails()
    {
        QFETCH(int, item);
        QFETCH(int, failAfter);
        VideoWindowFixture f;
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        const video::VideoWidget *view = item == VideoCapture ? static_cast<video::VideoWidget *>(v.imgEV1) : v.vg1;
        if (failAfter > 0) {
            f.backend.setFailAfterFrames(failAfter);
        } else {
            v.photo.device = 5;
            v.record.device = 5;
        }
        v.rgVideoSwitch->setItemIndex(item);
        if (failAfter > 0) {
            QVERIFY(testing::waitForPicture(view)); // it was live
            QVERIFY(!v.sbCapImg->isHidden());
        }
        QTRY_COMPARE_WITH_TIMEOUT(errorsShown(f.services.messages), 1, 10000);

        QVERIFY(!v.views().captureView().isRunning() && !v.views().recordingView().isRunning());
        QVERIFY(view->frame().isNull());
        QVERIFY(v.imgEV1->isHidden() && v.vg1->isHidden());
        QCOMPARE(v.pnlVideo->text(), QStringLiteral("未 连 接 到 视 频"));
        QCOMPARE(v.rgVideoSwitch->itemIndex(), int(VideoDisconnect));
        QVERIFY(v.sbCapImg->isHidden());
        QTest::keyClick(main.get(), Qt::Key_F2);
        QVERIFY(QDir(f.picDir()).entryList(QDir::Files).isEmpty());
        // Told once, however the pipeline goes on reporting.
        QTest::qWait(300);
        QCOMPARE(f.services.messages.shown.size(), 1);

        // Choosing the view again tries again: a working device goes live without a message.
        f.backend.setFailAfterFrames(0);
        v.photo.device = 0;
        v.record.device = 0;
        v.rgVideoSwitch->setItemIndex(item);
        QVERIFY(testing::waitForPicture(view));
        QVERIFY(!v.sbCapImg->isHidden());
        QCOMPARE(f.services.messages.shown.size(), 1);
        main->StopVideoViews();
    }

    // The device list is read again when the operator chooses a live view, not only at start.
    void cameraPluggedInAfterStart()
    {
        VideoWindowFixture f(0);
        f.backend.setPluggedDevices(0);
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        QCOMPARE(v.pnlVideo->text(), QStringLiteral("无视频采集设备"));
        f.backend.setPluggedDevices(1);
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(testing::waitForPicture(v.imgEV1));
        QVERIFY(testing::near(v.imgEV1->frame().pixelColor(5, 5), testing::deviceColour(0)));
        QVERIFY(f.services.messages.shown.isEmpty());

        // Unplugged again: the next choice finds no device and says so.
        f.backend.setPluggedDevices(0);
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        QCOMPARE(errorsShown(f.services.messages), 1);
        QCOMPARE(v.pnlVideo->text(), QStringLiteral("无视频采集设备"));
        QVERIFY(!v.views().captureView().isRunning() && !v.views().recordingView().isRunning());
    }
};

QTEST_MAIN(TestVideoFailure)
#include "tst_video_failure.moc"
