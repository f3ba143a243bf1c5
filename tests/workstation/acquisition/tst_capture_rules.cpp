/*
 * Checks the pure rule functions behind the video switch without any window. They decide whether
 * an item may connect without an examination, which buttons show, which view an item opens and
 * where its stills come from. They also place new thumbnails and restore a stored capture shape
 * and apply it to a frame. Most checks are table-driven, so a new case is one more row.
 */
#include "tests/support/FakeMessageService.h"
#include "workstation/acquisition/VideoRules.h"

#include <QTest>

// Lets these enums serve as QTest column types and be read back with QFETCH.
Q_DECLARE_METATYPE(VideoSwitchAction)
Q_DECLARE_METATYPE(StillSource)

class TestCaptureRules : public QObject
{
    Q_OBJECT

private slots:
    void connectionRule_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("examNo");
        QTest::addColumn<int>("shown");
        // Rows give switch item, rule, examination number and expected item. A refusal returns 3
        // in place of capture or recording. A blank rule counts as on, a blank or whitespace-only
        // examination number counts as none, and items 2 and 3 pass without an examination.
        QTest::newRow("capture, no examination") << 0 << "1" << "  " << 3;
        QTest::newRow("recording, no examination, rule empty") << 1 << "" << "" << 3;
        QTest::newRow("capture, examination open") << 0 << "1" << "2024001" << 0;
        QTest::newRow("rule off") << 0 << "0" << "" << 0;
        QTest::newRow("playback needs nothing") << 3 << "1" << "" << 3;
        QTest::newRow("disconnect needs nothing") << 2 << "1" << "" << 2;
    }
    void connectionRule()
    {
        QFETCH(int, item);
        QFETCH(QString, rule);
        QFETCH(QString, examNo);
        QFETCH(int, shown);
        testing::ScopedServices services;
        QCOMPARE(ApplyVideoConnectionRule(item, rule, examNo), shown);
        // A changed item means a refusal, which must show exactly one Info message.
        const bool refused = shown != item;
        QCOMPARE(services.messages.shown.size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(services.messages.shown[0].kind, ui::MessageKind::Info);
            QCOMPARE(services.messages.shown[0].text,
                     QStringLiteral("系统管理员要求增加或打开患者后，才能连接视频！\r\r如有疑问，请与系统管理人员联系，谢谢！"));
        }
    }

    void buttonVisibility_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("b1");
        QTest::addColumn<bool>("examOpen");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<QString>("visible"); // capImg videoSetup grbSel wcSetup1 openAVI as 0/1
        // In these rows, card 1 hides grbSel and wcSetup1 (11110 becomes 11000), and in playback
        // capImg shows only when a clip is present.
        QTest::newRow("capture, devices, advanced, exam") << 0 << 0 << "1" << true << false << "11110";
        QTest::newRow("capture, card") << 0 << 1 << "1" << true << false << "11000";
        QTest::newRow("capture, no right, no exam") << 0 << 0 << "0" << false << false << "00110";
        QTest::newRow("recording") << 1 << 0 << "1" << true << false << "11011";
        QTest::newRow("recording, card, no right") << 1 << 1 << "" << true << false << "10001";
        QTest::newRow("disconnected") << 2 << 0 << "1" << true << false << "00000";
        QTest::newRow("playback with clip") << 3 << 0 << "1" << true << true << "10010";
        QTest::newRow("playback without clip") << 3 << 0 << "1" << true << false << "00010";
        QTest::newRow("playback, card") << 3 << 1 << "1" << true << true << "10000";
        QTest::newRow("nothing selected") << -1 << 0 << "1" << true << false << "00000";
    }
    void buttonVisibility()
    {
        QFETCH(int, item);
        QFETCH(int, card);
        QFETCH(QString, b1);
        QFETCH(bool, examOpen);
        QFETCH(bool, clip);
        QFETCH(QString, visible);
        // The arguments run item, examination, clip, right, card, which is not the column order.
        const VideoButtons b = VideoButtonsFor(item, examOpen, clip, b1, card);
        const QString got = QString::number(b.capImg) + QString::number(b.videoSetup) + QString::number(b.grbSel)
                            + QString::number(b.wcSetup1) + QString::number(b.openAVI);
        QCOMPARE(got, visible);
    }

    void dispatch_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("card");
        QTest::addColumn<VideoSwitchAction>("action");
        QTest::addColumn<StillSource>("still");
        QTest::newRow("capture") << 0 << 0 << VideoSwitchAction::CaptureView << StillSource::CaptureView;
        // A card replaces capture and recording with its own views and takes stills from the card.
        // Playback ignores the card and takes stills from the recording view.
        QTest::newRow("capture, card") << 0 << 1 << VideoSwitchAction::CardCaptureView << StillSource::Card;
        QTest::newRow("recording") << 1 << 0 << VideoSwitchAction::RecordingView << StillSource::RecordView;
        QTest::newRow("recording, card") << 1 << 1 << VideoSwitchAction::CardRecordView << StillSource::Card;
        QTest::newRow("disconnected") << 2 << 0 << VideoSwitchAction::Disconnect << StillSource::None;
        QTest::newRow("disconnected, card") << 2 << 1 << VideoSwitchAction::Disconnect << StillSource::None;
        QTest::newRow("playback") << 3 << 0 << VideoSwitchAction::Playback << StillSource::RecordView;
        QTest::newRow("playback, card: the clip") << 3 << 1 << VideoSwitchAction::Playback << StillSource::RecordView;
        QTest::newRow("none") << -1 << 0 << VideoSwitchAction::None << StillSource::None;
    }
    void dispatch()
    {
        QFETCH(int, item);
        QFETCH(int, card);
        QFETCH(VideoSwitchAction, action);
        QFETCH(StillSource, still);
        QCOMPARE(VideoSwitchActionFor(item, card), action);
        QCOMPARE(StillSourceFor(item, card, QStringLiteral("/pics/2024001")), still);
        // Without an image folder, no item or card gives a still source.
        QCOMPARE(StillSourceFor(item, card, QString()), StillSource::None);
    }

    void thumbnailPosition()
    {
        // "0" puts a new thumbnail first. Any other value, an empty one included, puts it after
        // the existing count.
        QCOMPARE(NewThumbnailPosition(QStringLiteral("0"), 5), 0);
        QCOMPARE(NewThumbnailPosition(QStringLiteral("1"), 5), 5);
        QCOMPARE(NewThumbnailPosition(QString(), 5), 5);
        QCOMPARE(NewThumbnailPosition(QStringLiteral("1"), 0), 0);
    }

    void restoredSelection()
    {
        // Left, top, right, bottom: QRect(10,20,100,50) has right() 109 and bottom() 69, so
        // (110,70) is stored one past each edge.
        const std::array<int, 4> r{10, 20, 110, 70};
        const RestoredSelection ellipse = RestoreCaptureSelection(true, 1, r);
        QCOMPARE(ellipse.tool, imaging::Shape::Ellipse);
        QCOMPARE(ellipse.region.rect.center(), QPoint(59, 44)); // QRect's centre rounds down
        QCOMPARE(ellipse.region.rect, QRect(10, 20, 100, 50));  // centred at (60, 45)
        const RestoredSelection rect = RestoreCaptureSelection(true, 0, r);
        QCOMPARE(rect.region.rect, QRect(10, 20, 100, 50));
        QCOMPARE(ShapeCaptureSizeText(rect.region.rect), QStringLiteral("10;20;110;70"));
        // Shape 2 gives the polygon tool with no region to restore. -1, or shape capture turned
        // off, gives no tool.
        const RestoredSelection polygon = RestoreCaptureSelection(true, 2, r);
        QCOMPARE(polygon.tool, imaging::Shape::Polygon);
        QVERIFY(polygon.region.isNull());
        QCOMPARE(RestoreCaptureSelection(true, -1, r).tool, imaging::Shape::None);
        QCOMPARE(RestoreCaptureSelection(false, 1, r).tool, imaging::Shape::None);
    }

    void stillShapes()
    {
        const imaging::Shape chosen = imaging::Shape::rectangle(QRect(5, 5, 50, 40));
        // Shape 1 is the largest circle centred on the frame: diameter 480 and left edge
        // (640-480)/2 = 80.
        const imaging::Shape circle = StillShape(1, QSize(640, 480), chosen);
        QCOMPARE(circle.kind, imaging::Shape::Ellipse);
        QCOMPARE(circle.rect, QRect(80, 0, 480, 480));
        // Shape 2 is the whole frame; 0 and any other value keep the chosen shape.
        QCOMPARE(StillShape(2, QSize(640, 480), chosen).rect, QRect(0, 0, 640, 480));
        QCOMPARE(StillShape(0, QSize(640, 480), chosen).rect, chosen.rect);
        QCOMPARE(StillShape(7, QSize(640, 480), chosen).rect, chosen.rect);
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCaptureRules)
#include "tst_capture_rules.moc"
