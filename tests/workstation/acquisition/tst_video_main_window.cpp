/*
 * These tests drive the main window's video area through its view switch, with a fake video
 * backend and a fake message service. They check which live view runs, which buttons show, the
 * panel caption, the first show from stored parameters, hiding the area with F12, and full screen.
 * Every test builds its own fixture and window, so no state carries from one test to the next. The
 * switch index chooses between the capture view, the recording view, disconnection and playback.
 * The tests read the results through the area's widgets and the fixture's record of shown
 * messages.
 */
#include "platform/ui/RadioGroup.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "common/PendingCommands.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"

#include "platform/ui/CommandBar.h"
#include "platform/ui/GradientPanel.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

using testing::VideoWindowFixture;

class TestVideoMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Columns: `rule` is the stored "register before connecting" parameter, `examNo` the open
    // examination, `item` the index chosen, and `shown` the index the switch ends at. A refused
    // choice leaves the switch at 3 with nothing live.
    void switchItem_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("examNo");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("live"); // "capture", "recording" or ""
        QTest::newRow("capture refused without examination") << "1" << "" << 0 << 3 << "";
        // An examination number of spaces counts as none, and an empty rule refuses like "1".
        QTest::newRow("recording refused, empty rule") << "" << "  " << 1 << 3 << "";
        QTest::newRow("capture with examination") << "1" << "E1" << 0 << 0 << "capture";
        QTest::newRow("capture, rule off") << "0" << "" << 0 << 0 << "capture";
        QTest::newRow("recording, rule off") << "0" << "" << 1 << 1 << "recording";
        QTest::newRow("disconnect") << "1" << "" << 2 << 2 << "";
    }
    void switchItem()
    {
        QFETCH(QString, rule);
        QFETCH(QString, examNo);
        QFETCH(int, item);
        QFETCH(int, shown);
        QFETCH(QString, live);
        VideoWindowFixture f;
        auto main = f.window(examNo, rule);
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(item);

        QCOMPARE(v.rgVideoSwitch->itemIndex(), shown);
        QVERIFY(v.rgVideoSwitch->button(shown)->isChecked());
        // A refusal is read off the switch moving away from the chosen item. E.g. in the first
        // row, item 0 ends at 3, so exactly one message is expected, the registration one.
        const bool refused = shown != item;
        QCOMPARE(f.services.messages.shown.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(f.services.messages.shown[0].text, ConnectAfterRegistrationMessage());
        QCOMPARE(v.views().captureView().isRunning(), live == "capture");
        QCOMPARE(v.views().recordingView().isRunning(), live == "recording");
        QCOMPARE(!v.imgEV1->isHidden(), live == "capture");
        QCOMPARE(!v.vg1->isHidden(), live == "recording");
        // The record button shows only with the recording view live, and only when its command is
        // built.
        QCOMPARE(!v.sbStartRecord->isHidden(), live == "recording" && IsCommandBuilt(QStringLiteral("sbStartRecord")));
        if (!live.isEmpty()) {
            // The view shows its device's picture.
            const video::VideoWidget *view = live == "capture" ? static_cast<video::VideoWidget *>(v.imgEV1) : v.vg1;
            QVERIFY(testing::waitForPicture(view));
            // No device was set on either view here, so both show device 0's picture.
            QVERIFY(testing::near(view->frame().pixelColor(5, 5), testing::deviceColour(0)));
        }
    }

    void viewsTakeTurns()
    {
        VideoWindowFixture f;
        auto main = f.window();
        MainVideoArea &v = *main->videoArea;
        // The recording view is pointed at device 1, so its picture can be told apart from the
        // capture view's device 0.
        v.record.device = 1;
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(testing::waitForPicture(v.imgEV1));
        // Checks that a click moves the switch, and that the capture view has stopped before the
        // recording picture is awaited.
        v.rgVideoSwitch->button(VideoRecord)->click(); // as the operator does
        QCOMPARE(v.rgVideoSwitch->itemIndex(), int(VideoRecord));
        QVERIFY(!v.views().captureView().isRunning());
        QVERIFY(v.imgEV1->isHidden());
        QVERIFY(testing::waitForPicture(v.vg1));
        QVERIFY(testing::near(v.vg1->frame().pixelColor(5, 5), testing::deviceColour(1)));

        // Playback leaves the live view running but takes the recording buttons away.
        v.rgVideoSwitch->setItemIndex(VideoPlayback);
        QVERIFY(v.views().recordingView().isRunning());
        QVERIFY(v.sbStartRecord->isHidden());
        QVERIFY(v.sbVideoSetup2->isHidden());

        // Disconnecting stops everything and ends a recording's restart.
        v.recording().FRecordRestart = true;
        v.recording().tmRecord->start();
        v.sbPauseRecord->setText(QStringLiteral("继续录像(&P)"));
        v.sbPauseRecord->show();
        v.rgVideoSwitch->setItemIndex(VideoDisconnect);
        QVERIFY(!v.views().captureView().isRunning());
        QVERIFY(!v.views().recordingView().isRunning());
        QVERIFY(v.vg1->isHidden() && v.imgEV1->isHidden());
        QVERIFY(!v.recording().FRecordRestart);
        QVERIFY(!v.recording().tmRecord->isActive());
        QCOMPARE(v.sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
        QCOMPARE(v.sbPauseRecord->text(), QStringLiteral("暂停录像(&P)"));
        QVERIFY(v.sbPauseRecord->isHidden());
        QCOMPARE(v.pnlVideo->text(), QStringLiteral("未 连 接 到 视 频"));

        // Called with both views already stopped, this leaves them stopped.
        main->StopVideoViews();
        QVERIFY(!v.views().captureView().isRunning() && !v.views().recordingView().isRunning());
    }

    // `visible` has one digit per button, in the listed order, where 1 means shown if the button's
    // command is built. E.g. with the card, grbSel and sbWCSetup1 go. Without an examination, the
    // capture and settings buttons go.
    void buttonsPerItem_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("b1");
        QTest::addColumn<QString>("examNo");
        QTest::addColumn<QString>("visible"); // sbCapImg sbVideoSetup grbSel sbWCSetup1 sbOpenAVI
        QTest::newRow("capture, advanced user") << 0 << 0 << "1" << "E1" << "11110";
        QTest::newRow("capture, no examination") << 0 << 0 << "0" << "" << "00110";
        QTest::newRow("capture, card") << 0 << 1 << "1" << "E1" << "11000";
        QTest::newRow("recording") << 1 << 0 << "0" << "E1" << "10011";
        QTest::newRow("disconnected") << 2 << 0 << "1" << "E1" << "00000";
        QTest::newRow("playback, no clip") << 3 << 0 << "1" << "E1" << "00010";
    }
    void buttonsPerItem()
    {
        QFETCH(int, item);
        QFETCH(int, card);
        QFETCH(QString, b1);
        QFETCH(QString, examNo);
        QFETCH(QString, visible);
        VideoWindowFixture f;
        // The rule is off, so no choice is refused and every row reaches its item.
        auto main = f.window(examNo, QStringLiteral("0"));
        main->settings.VideoCard = card;
        main->FCurrentUserB1 = b1;
        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(item);
        QString shown, expected;
        int i = 0;
        for (QWidget *w : {static_cast<QWidget *>(v.sbCapImg), static_cast<QWidget *>(v.sbVideoSetup),
                           static_cast<QWidget *>(v.grbSel), static_cast<QWidget *>(v.sbWCSetup1),
                           static_cast<QWidget *>(v.sbOpenAVI)}) {
            shown += w->isHidden() ? '0' : '1';
            // A button whose screen is not built stays hidden whatever the rule says; with the
            // card, "视频参数设置" opens the card's own dialog.
            const bool built = IsCommandBuilt(w->objectName()) || (card == 1 && w == v.sbVideoSetup);
            // Trace for "capture, card", 11000: sbVideoSetup counts as built even when its command
            // is not, so its 1 holds, and grbSel's 0 holds whatever is built.
            expected += visible.at(i++) == '1' && built ? '1' : '0';
        }
        QCOMPARE(shown, expected);
    }

    // `item` is the switch index after the first show, where -1 means none. `caption` is the video
    // panel's text.
    void firstShow_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("videoSwitch");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no device") << 0 << "1" << "1" << -1 << "无视频采集设备";
        QTest::newRow("rule on: nothing selected") << 2 << "1" << "1" << -1 << "未 连 接 到 视 频";
        QTest::newRow("rule off, recording view") << 2 << "0" << "2" << 1 << "未 连 接 到 视 频";
        // Together with the row above, this shows how the stored value maps: "2" gives index 1,
        // while "0" and "5" select nothing.
        QTest::newRow("rule off, VideoSwitch 0") << 2 << "0" << "0" << -1 << "未 连 接 到 视 频";
        QTest::newRow("rule off, VideoSwitch too big") << 2 << "0" << "5" << -1 << "未 连 接 到 视 频";
    }
    void firstShow()
    {
        QFETCH(int, devices);
        QFETCH(QString, rule);
        QFETCH(QString, videoSwitch);
        QFETCH(int, item);
        QFETCH(QString, caption);
        VideoWindowFixture f(devices);
        WriteSysParam(QStringLiteral("新增患者后才能连接到视频"), rule);
        WriteSysParam(QStringLiteral("VideoSwitch"), videoSwitch);
        // Unreadable stored values do not stop the first show.
        WriteSysParam(QStringLiteral("VideoSet1"), QStringLiteral("0;x;640;480"));
        // The second field, 1, becomes the record device.
        WriteSysParam(QStringLiteral("VideoSet2"), QStringLiteral("1;1;2;0;0;0;0;0"));
        // Built directly, so the first show reads the parameters just written.
        TFrmMain main;
        main.show();
        MainVideoArea &v = *main.videoArea;
        QCOMPARE(v.pnlVideo->text(), caption);
        QCOMPARE(v.rgVideoSwitch->itemIndex(), item);
        QCOMPARE(v.record.device, 1);
        QCOMPARE(v.photo.width, 640);
        QCOMPARE(v.views().recordingView().isRunning(), item == VideoRecord);
        // No message at first show, even with no device or unreadable stored values.
        QVERIFY(f.services.messages.shown.isEmpty());
    }

    void hideVideoAreaWithF12()
    {
        VideoWindowFixture f;
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        // Taken before hiding, so the report panel's growth can be checked afterwards.
        const int reportHeight = main->Panel2->height();
        QTest::keyClick(main.get(), Qt::Key_F12);
        QVERIFY(v.videoAreaHidden());
        QCOMPARE(main->pnlVideoMain->maximumHeight(), 0);
        QCOMPARE(v.pnlVideoControl->height(), 0);
        QCOMPARE(v.sbHidePatientInfo->arrowType(), Qt::DownArrow);
        QCOMPARE(v.sbHidePatientInfo->toolTip(), QStringLiteral("显示视频窗口 - 快捷键F12"));
        // The panels are resized by the layout after the key event, so this waits for the growth.
        QTRY_VERIFY(main->Panel2->height() > reportHeight);
        QTest::keyClick(main.get(), Qt::Key_F12);
        QVERIFY(!v.videoAreaHidden());
        QCOMPARE(main->pnlVideoMain->maximumHeight(), 480);
        QCOMPARE(main->pnlVideoMain->minimumHeight(), 480);
        // Shown again, the area is fixed at 480 high with the control panel at 477.
        QCOMPARE(v.pnlVideoControl->height(), 477);
        QCOMPARE(v.sbHidePatientInfo->arrowType(), Qt::UpArrow);
        QCOMPARE(v.sbHidePatientInfo->toolTip(), QStringLiteral("隐藏视频窗口（方便书写报告） - 快捷键F12"));
    }

    void fullScreen()
    {
        VideoWindowFixture f;
        auto main = f.window();
        main->show();
        MainVideoArea &v = *main->videoArea;
        // No live view is chosen, so full screen is refused for both views.
        v.miFullScreen->trigger(); // no view selected: nothing
        QVERIFY(!v.captureFullScreen() && !v.recordFullScreen());
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        v.miFullScreen->trigger();
        QVERIFY(v.captureFullScreen());
        for (QWidget *w : {static_cast<QWidget *>(main->pnlTitle), static_cast<QWidget *>(main->xppnlInfo),
                           static_cast<QWidget *>(main->mobMenu), static_cast<QWidget *>(main->xpPC2),
                           static_cast<QWidget *>(main->Panel2), static_cast<QWidget *>(v.pnlVideoControl)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        // Full screen lifts the 480 height limit.
        QVERIFY(main->pnlVideoMain->maximumHeight() > 480);
        // Escape is sent to the capture widget itself, which leaves full screen and restores the
        // hidden panels.
        QTest::keyClick(v.imgEV1, Qt::Key_Escape);
        QVERIFY(!v.captureFullScreen());
        QVERIFY(!main->xppnlInfo->isHidden() && !main->mobMenu->isHidden() && !v.pnlVideoControl->isHidden());
        QCOMPARE(main->pnlVideoMain->maximumHeight(), 480);
        // Escape outside full screen does nothing; the recording view has its own state.
        QTest::keyClick(v.imgEV1, Qt::Key_Escape);
        QVERIFY(!v.captureFullScreen());
        // Full screen is tracked per view; triggering it again on the recording view turns it off.
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        v.miFullScreen->trigger();
        QVERIFY(v.recordFullScreen() && !v.captureFullScreen());
        v.miFullScreen->trigger();
        QVERIFY(!v.recordFullScreen());
    }
};

QTEST_MAIN(TestVideoMainWindow)
#include "tst_video_main_window.moc"
