#include "common/Helpers.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/imaging/Jpeg.h"
#include "platform/okcard/SimulatedCard.h"
#include "platform/ui/RadioGroup.h"
#include "platform/video/Recorder.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/CardArea.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"
#include "workstation/imaging/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using okcard::CardBehaviour;
using okcard::CardParams;

namespace {

// A main window whose video card is the simulated card, with the call log on.
struct CardWindow
{
    testing::VideoWindowFixture f;
    okcard::SimulatedCard card;
    std::unique_ptr<TFrmMain> main;

    explicit CardWindow(CardBehaviour behaviour = {}, CardParams params = {}, const QString &wcSetup = {})
    {
        behaviour.frameIntervalMs = 15;
        card.setBehaviour(behaviour);
        card.setParams(params);
        card.setLogging(true);
        Services().card = &card;
        if (!wcSetup.isEmpty())
            WriteSysParam(QStringLiteral("WCSetup"), wcSetup);
        main = f.window();
        main->settings.VideoCard = 1;
        main->resize(1016, 740);
        main->videoArea->LoadPhotoVideoSettings(); // as the window's first showing does
    }
    ~CardWindow() { main.reset(); }

    MainVideoArea &v() { return *main->videoArea; }
    CardArea &c() { return main->videoArea->card(); }
    // The window has painted `frames` more of the card's frames.
    bool painted(int frames = 3)
    {
        const quint64 target = c().imgOKCard->paintedFrames() + frames;
        return QTest::qWaitFor([&] { return c().imgOKCard->paintedFrames() >= target; }, 10000);
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &m : f.services.messages.shown)
            texts << m.text;
        return texts;
    }
};

// The log up to (and with) the first entry equal to `last`, without the frames' conversions.
QStringList callsUpTo(const QStringList &log, const QString &last)
{
    QStringList out;
    for (const QString &line : log) {
        if (line.startsWith(QLatin1String("okConvertRect")))
            continue;
        out << line;
        if (line == last)
            break;
    }
    return out;
}

const QString OpenFailed = QStringLiteral("错误，打开OK卡失败，请确认您已经正确安装了OK系列采集卡的硬件及驱动。");

} // namespace

class TestCardMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Opening, the sequence's start and the first frames, in the order the card expects them;
    // the frames reach the picture on the window and it moves.
    void openingShowsTheMovingPicture()
    {
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        const QStringList expected{
            QStringLiteral("okStopCapture"),         QStringLiteral("okCloseBoard"),
            QStringLiteral("okGetAvailBuffer"),      QStringLiteral("okOpenBoard(0)"),
            QStringLiteral("okSetConvertParam(2,0)"), QStringLiteral("okSetSeqCallback"),
            QStringLiteral("okCaptureByBuffer(1)"),  QStringLiteral("okSetTargetRect(1)"),
            QStringLiteral("okSetCaptureParam(3)"),  QStringLiteral("okSetConvertParam(6)"),
            QStringLiteral("okSetCaptureParam(10)")};
        QCOMPARE(callsUpTo(w.card.callLog(), expected.last()), expected);
        QVERIFY(w.card.callLog().contains(QStringLiteral("okConvertRect(1,0)")));

        CardArea &c = w.c();
        QVERIFY(!c.pnlOKCard->isHidden());
        QVERIFY(w.v().imgEV1->isHidden());
        QVERIFY(w.v().grbSel->isHidden());
        QCOMPARE(c.imgOKCard->picture().size(), QSize(640, 480));
        const QImage first = c.imgOKCard->picture();
        QVERIFY(w.painted(5));
        QVERIFY(c.imgOKCard->picture() != first);
    }

    void headerFollowsTheCardsSwapAndDoubling_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<int>("fieldMode");
        QTest::addColumn<int>("liveDoubled");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("blockHeight");
        QTest::newRow("as the card gives it") << false << 1 << 0 << QSize(768, 576) << -576;
        QTest::newRow("swapped") << true << 1 << 0 << QSize(576, 768) << -768;
        QTest::newRow("doubled") << false << 0 << 1 << QSize(768, 1152) << -1152;
        QTest::newRow("doubling flag, other field mode") << false << 1 << 1 << QSize(768, 576) << -576;
        QTest::newRow("doubling flag in the low 16 bits") << false << 0 << 0x10001 << QSize(768, 1152) << -1152;
        QTest::newRow("high 16 bits only") << false << 0 << 0x10000 << QSize(768, 576) << -576;
    }
    void headerFollowsTheCardsSwapAndDoubling()
    {
        QFETCH(bool, swapped);
        QFETCH(int, fieldMode);
        QFETCH(int, liveDoubled);
        QFETCH(QSize, size);
        QFETCH(int, blockHeight);
        CardBehaviour b;
        b.swapped = swapped;
        b.fieldMode = fieldMode;
        b.liveDoubled = liveDoubled;
        CardParams p;
        p.size = QSize(768, 576);
        p.form = 3;
        p.bits = 15;
        CardWindow w(b, p);
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        const CardBitmapHeader h = w.c().header();
        QCOMPARE(QSize(h.width, h.height), size);
        QCOMPARE(int(h.bitCount), 16);
        QCOMPARE(h.sizeImage, qint64(884736)); // one field's size, also when doubled
        QCOMPARE(h.greenMask(), quint32(0x03E0));
        const okcard::BlockInfo block = w.c().blockInfo();
        QCOMPARE(int(block.height), blockHeight);
        QCOMPARE(int(block.width), size.width());
        QCOMPARE(int(block.bits), 16);
        QCOMPARE(w.c().imgOKCard->picture().size(), size);
    }

    // The stored live tint decides the display mode; in mode 3 the still goes through the
    // conversion table. F2 saves the still, puts it on the strip and restarts the live picture.
    void stillInEachDisplayMode_data()
    {
        QTest::addColumn<QString>("wcSetup");
        QTest::addColumn<int>("mode");
        QTest::newRow("sum -5") << QStringLiteral("10;-20;5") << 2;
        QTest::newRow("sum 1") << QStringLiteral("0;0;1") << 3;
        QTest::newRow("no tint") << QStringLiteral("0;0;0") << 2;
    }
    void stillInEachDisplayMode()
    {
        QFETCH(QString, wcSetup);
        QFETCH(int, mode);
        CardBehaviour b;
        b.solid = QColor(200, 100, 50);
        CardWindow w(b, {}, wcSetup);
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        QCOMPARE(w.c().displayMode(), mode);
        QVERIFY(!w.v().sbCapImg->isHidden());
        w.card.clearCallLog();

        QSignalSpy captured(&w.v(), &MainVideoArea::stillCaptured);
        QTest::keyClick(w.main.get(), Qt::Key_F2);
        QCOMPARE(captured.size(), 1);
        const QString path = captured[0][0].toString();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(w.f.picDir()).absoluteFilePath());
        QCOMPARE(w.main->imgEMV1->strip()->count(), 1);
        QCOMPARE(w.main->imgEMV1->strip()->filePath(0), path);
        QVERIFY(!w.v().sbCapImg->isHidden());
        const QImage still = imaging::loadJpeg(path);
        QCOMPARE(still.size(), QSize(640, 480));
        // Mode 3's table turns grey level g into blue g, green g, red 0.
        const QColor c = still.pixelColor(320, 240);
        if (mode == 3)
            QVERIFY2(c.red() < 10 && qAbs(c.green() - 126) < 10 && qAbs(c.blue() - 126) < 10, qPrintable(c.name()));
        else
            QVERIFY2(qAbs(c.red() - 200) < 10 && qAbs(c.blue() - 50) < 10, qPrintable(c.name()));

        QStringList expected{QStringLiteral("okCaptureTo(1,0,1)"), QStringLiteral("okSetSeqCallback(null)")};
        if (mode == 3)
            expected << QStringLiteral("okSetConvertParam(2,table)");
        expected << QStringLiteral("okSetTargetRect(1)") << QStringLiteral("okSetCaptureParam(10)")
                 << QStringLiteral("okSetCaptureParam(3)") << QStringLiteral("okSetConvertParam(6)")
                 << QStringLiteral("okSaveImageFile(0,1,0,1)") << QStringLiteral("okSetSeqCallback")
                 << QStringLiteral("okCaptureByBuffer(1)");
        const QStringList log = w.card.callLog();
        QCOMPARE(callsUpTo(log, expected.last()), expected);
        // The still's own conversion comes between the header and the file.
        const int header = int(log.indexOf(QStringLiteral("okSetConvertParam(6)")));
        QCOMPARE(log.value(header + 1), QStringLiteral("okConvertRect(1,0)"));
        QVERIFY(w.painted()); // live again
    }

    void aStillCountsOnlyWhenTheFileIsThere()
    {
        // A card that reports success without writing the file.
        struct Lying : okcard::SimulatedCard
        {
            qint32 okSaveImageFile(okcard::Board, const QString &, int, int, int, int) override { return 1; }
        } lying;
        CardWindow w;
        Services().card = &lying;
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QSignalSpy captured(&w.v(), &MainVideoArea::stillCaptured);
        w.v().sbCapImg->click();
        QCOMPARE(captured.size(), 0);
        QCOMPARE(w.main->imgEMV1->strip()->count(), 0);
        QVERIFY(!w.f.services.messages.shown.isEmpty());
        QCOMPARE(w.f.services.messages.shown.last().kind, ui::MessageKind::Error);
        QVERIFY(!w.v().sbCapImg->isHidden());
        QVERIFY(lying.isCapturing()); // the live picture goes on
        w.main.reset();
    }

    // The card's messages, each with what still happens after it.
    void openingMessages()
    {
        {
            CardBehaviour b;
            b.availableMemory = 0;
            CardWindow w(b);
            w.v().rgVideoSwitch->setItemIndex(VideoCapture);
            QCOMPARE(w.messages(), QStringList{QStringLiteral("分配视频缓存失败！")});
            QVERIFY(w.painted()); // the card is opened all the same
        }
        {
            CardBehaviour b;
            b.failOpen = true;
            CardWindow w(b);
            w.v().rgVideoSwitch->setItemIndex(VideoCapture);
            QCOMPARE(w.messages(), QStringList{OpenFailed});
            QVERIFY(w.c().pnlOKCard->isHidden());
            QVERIFY(!w.card.callLog().contains(QStringLiteral("okCaptureByBuffer(1)")));
            // A still then has no board to take it from: told again, nothing saved.
            w.v().sbCapImg->click();
            QCOMPARE(w.messages().last(), OpenFailed);
            QVERIFY(!QFileInfo::exists(w.f.picDir()) || QDir(w.f.picDir()).isEmpty());
            // Disconnecting still tries both the stop and the close.
            w.card.clearCallLog();
            w.v().rgVideoSwitch->setItemIndex(VideoDisconnect);
            QCOMPARE(w.card.callLog(), (QStringList{QStringLiteral("okStopCapture"), QStringLiteral("okCloseBoard")}));
        }
    }

    // F3 records a playable AVI through the card; the pause button stays hidden; the stop lists
    // the file and the live picture goes on.
    void recordingThroughTheCard()
    {
        CardWindow w;
        RecordingArea &r = w.v().recording();
        w.v().rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(w.painted());
        QVERIFY(!w.v().sbStartRecord->isHidden());
        w.card.clearCallLog();
        QTest::keyClick(w.main.get(), Qt::Key_F3);
        QVERIFY(w.card.isRecording());
        QVERIFY(w.v().sbPauseRecord->isHidden());
        QCOMPARE(w.v().sbStartRecord->text(), QStringLiteral("停止录像(&R)"));
        const QString path = r.FLastRecordingFile;
        QVERIFY(w.painted(20)); // the picture goes on while recording
        QTest::keyClick(w.main.get(), Qt::Key_F3);
        QVERIFY(!w.card.isRecording());
        QVERIFY(w.card.isCapturing());
        QCOMPARE(w.v().sbStartRecord->text(), QStringLiteral("开始录像(&R)"));
        QVERIFY2(video::MediaDurationMs(path) > 0, qPrintable(path));
        QCOMPARE(r.lvVideo->topLevelItemCount(), 1);
        QCOMPARE(r.lvVideo->topLevelItem(0)->text(0), QFileInfo(path).fileName());

        const QString recording = QStringLiteral("okCaptureByBuffer(") + path + QStringLiteral(",mjpg,60)");
        QStringList calls;
        for (const QString &line : w.card.callLog())
            if (line == QLatin1String("okStopCapture") || line.startsWith(QLatin1String("okCaptureByBuffer"))
                || line == QLatin1String("okSetSeqCallback"))
                calls << line;
        QCOMPARE(calls.mid(0, 6), (QStringList{QStringLiteral("okStopCapture"), QStringLiteral("okSetSeqCallback"),
                                               recording, QStringLiteral("okStopCapture"),
                                               QStringLiteral("okSetSeqCallback"), QStringLiteral("okCaptureByBuffer(1)")}));
    }

    // A still while recording does not end the recording.
    void stillWhileRecording()
    {
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(w.painted());
        w.v().sbStartRecord->click();
        QVERIFY(w.card.isRecording());
        QVERIFY(w.painted());
        w.card.clearCallLog();
        QSignalSpy captured(&w.v(), &MainVideoArea::stillCaptured);
        QTest::keyClick(w.main.get(), Qt::Key_F2);
        QCOMPARE(captured.size(), 1);
        QVERIFY(QFileInfo(captured[0][0].toString()).size() > 0);
        QVERIFY(w.card.isRecording());
        QVERIFY(!w.card.callLog().contains(QStringLiteral("okCaptureTo(1,0,1)")));
        w.v().sbStartRecord->click();
    }

    void disconnectPlaybackAndCloseEndTheCard()
    {
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        w.card.clearCallLog();
        w.v().rgVideoSwitch->setItemIndex(VideoDisconnect);
        // The sequence's end removes the callbacks before the board closes.
        QCOMPARE(callsUpTo(w.card.callLog(), QStringLiteral("okCloseBoard")),
                 (QStringList{QStringLiteral("okStopCapture"), QStringLiteral("okSetSeqCallback(null)"),
                              QStringLiteral("okCloseBoard")}));
        QVERIFY(w.c().pnlOKCard->isHidden());
        QCOMPARE(w.v().pnlVideo->text(), QStringLiteral("未 连 接 到 视 频"));
        QVERIFY(!w.card.isCapturing());

        // Every choice of a live item reopens the board.
        w.v().rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(w.painted());
        QVERIFY(w.card.isCapturing());
        w.main.reset(); // leaving: the card's thread is stopped before the window goes
        QVERIFY(!w.card.isCapturing());
    }

    // Video devices chosen in the settings while the card is live: the next view closes the card.
    void aVideoDeviceViewAfterTheCard()
    {
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        w.main->settings.VideoCard = 0;
        w.card.clearCallLog();
        w.v().rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY2(!w.card.isCapturing(), qPrintable(callsUpTo(w.card.callLog(), {}).join(QLatin1Char(' '))));
        QVERIFY(w.c().pnlOKCard->isHidden());
        QVERIFY(testing::waitForPicture(w.v().vg1));
    }

    // The picture's menu: opening it stops the drawing; a choice or a dismissal starts it again.
    void theMenusDisplayModes()
    {
        CardWindow w;
        w.main->show();
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        CardArea &c = w.c();
        QVERIFY(c.mtOldSize->isChecked());
        QVERIFY(!c.mtMatchSize->isChecked());
        QCOMPARE(c.imgOKCard->target().size(), QSize(640, 480)); // the picture at its own size

        emit c.ppmOKCard->aboutToShow();
        QVERIFY(!c.paintAttached());
        const quint64 before = c.imgOKCard->paintedFrames();
        QTest::qWait(100);
        QCOMPARE(c.imgOKCard->paintedFrames(), before);
        emit c.ppmOKCard->aboutToHide(); // dismissed without a choice
        QVERIFY(c.paintAttached());
        QVERIFY(w.painted());

        // "匹配屏幕大小" stretches the picture over the view and is kept.
        c.mtMatchSize->trigger();
        QVERIFY(c.mtMatchSize->isChecked());
        QVERIFY(c.FOKCardMatchSize);
        QCOMPARE(ReadSettingIni(QStringLiteral("OKCardMatchSize")), QStringLiteral("1"));
        QVERIFY(w.painted());
        QCOMPARE(c.imgOKCard->target(), c.imgOKCard->rect());

        // "全屏": the picture covers the window at its own size; matching is off for the run.
        c.mtFullScreen->trigger();
        QVERIFY(c.mtFullScreen->isChecked());
        QVERIFY(!c.mtOldSize->isChecked());
        QVERIFY(!c.mtMatchSize->isChecked());
        QVERIFY(!c.FOKCardMatchSize);
        QVERIFY(c.pnlFullScreen->isVisible());
        QCOMPARE(c.pnlFullScreen->geometry(), w.main->rect());
        QCOMPARE(c.pnlOKCard->parentWidget(), c.pnlFullScreen);
        QCOMPARE(ReadSettingIni(QStringLiteral("OKCardMatchSize")), QStringLiteral("1")); // not stored

        // "匹配屏幕大小" while full screen stays unchecked, and that is stored.
        c.mtMatchSize->trigger();
        QVERIFY(!c.mtMatchSize->isChecked());
        QCOMPARE(ReadSettingIni(QStringLiteral("OKCardMatchSize")), QStringLiteral("0"));
        QVERIFY(c.pnlFullScreen->isVisible());

        // "还原" puts the picture back into the video panel.
        c.mtOldSize->trigger();
        QVERIFY(c.mtOldSize->isChecked());
        QVERIFY(!c.mtFullScreen->isChecked());
        QVERIFY(c.pnlFullScreen->isHidden());
        QCOMPARE(c.pnlOKCard->parentWidget(), w.v().pnlVideo);
        QVERIFY(c.pnlOKCard->isVisible());
        QVERIFY(w.painted());
        QCOMPARE(c.imgOKCard->target().size(), QSize(640, 480));
    }

    // "视频参数设置" with the card: the card's dialog over the window, then the board closed
    // and the same view opened again with the new parameters. Without the advanced right, or
    // with video devices, the button stays hidden (their screens are not built).
    void theParameterButtonReopensTheCard_data()
    {
        QTest::addColumn<int>("item");
        QTest::newRow("capture view") << int(VideoCapture);
        QTest::newRow("recording view") << int(VideoRecord);
    }
    void theParameterButtonReopensTheCard()
    {
        QFETCH(int, item);
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(item);
        QVERIFY(w.v().sbVideoSetup->isHidden()); // no advanced right
        w.main->FCurrentUserB1 = QStringLiteral("1");
        w.v().rgVideoSwitch->setItemIndex(VideoDisconnect);
        w.v().rgVideoSwitch->setItemIndex(item);
        QVERIFY(!w.v().sbVideoSetup->isHidden());
        QVERIFY(w.painted());
        w.card.clearCallLog();
        QWidget *owner = nullptr;
        testing::OnNextModal([&owner](QDialog *d) {
            owner = d->parentWidget();
            auto *size = d->findChild<QComboBox *>(QStringLiteral("cmbSize"));
            size->setCurrentIndex(size->findText(QStringLiteral("768 x 576")));
            d->accept();
        });
        w.v().sbVideoSetup->click();
        QCOMPARE(owner, w.main.get());
        QCOMPARE(callsUpTo(w.card.callLog(), QStringLiteral("okCaptureByBuffer(1)")).mid(0, 4),
                 (QStringList{QStringLiteral("okOpenSetParamDlg"), QStringLiteral("okCloseBoard"),
                              QStringLiteral("okSetSeqCallback(null)"), QStringLiteral("okStopCapture")}));
        QVERIFY(w.painted());
        QCOMPARE(w.c().imgOKCard->picture().size(), QSize(768, 576));
        QCOMPARE(w.v().rgVideoSwitch->itemIndex(), item);
        QCOMPARE(w.v().sbStartRecord->isHidden(), item != VideoRecord);

        w.main->settings.VideoCard = 0;
        w.v().rgVideoSwitch->setItemIndex(VideoDisconnect);
        w.v().rgVideoSwitch->setItemIndex(item);
        // Video devices have settings screens of their own.
        QVERIFY(!w.v().sbVideoSetup->isHidden());
    }

    void doubleClickTakesAStill()
    {
        CardWindow w;
        w.v().rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.painted());
        QSignalSpy captured(&w.v(), &MainVideoArea::stillCaptured);
        QTest::mouseDClick(w.c().imgOKCard, Qt::LeftButton);
        QCOMPARE(captured.size(), 1);
    }
};

QTEST_MAIN(TestCardMainWindow)
#include "tst_card_main_window.moc"
