// The live tint screen (F11): the bars tint the capture view as they move, the stored tint is
// applied at start and carried by the next still, and the presets are read and written.
#include "common/SysParam.h"
#include "platform/imaging/Jpeg.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/UWCSetup1.h"
#include "workstation/acquisition/VideoRules.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

namespace {

// Stands in for the capture view's tint. `view` holds the offsets the view shows now, and `stored`
// holds what the screen last asked to keep. `stored` starts at 9,9,9, so a check can tell that no
// store was ever made.
struct Live
{
    std::array<int, 3> view{0, 0, 0}, stored{9, 9, 9};
    // Bundles three callbacks, all bound to this object: one reads `view`, one previews by
    // overwriting `view`, and one stores by overwriting `stored`. The Live object must therefore
    // outlive any screen that is given the bundle.
    TFrmWCSetup1::LiveTint tint()
    {
        return {[this] { return view; }, [this](int r, int g, int b) { view = {r, g, b}; },
                [this](int r, int g, int b) { stored = {r, g, b}; }};
    }
};

// Returns Red, Green and Blue of the first ColorSet row whose SetName equals `name` exactly,
// spaces included, or an empty list when no row matches.
QList<int> row(sql::Database &db, const QString &name)
{
    const auto rs = db.select("SELECT Red, Green, Blue FROM ColorSet WHERE SetName = ?", {name});
    return rs.isEmpty() ? QList<int>{}
                        : QList<int>{rs.rows[0][0].toInt(), rs.rows[0][1].toInt(), rs.rows[0][2].toInt()};
}

} // namespace

class TestVideoLiveTint : public QObject
{
    Q_OBJECT

private slots:
    // Each row closes the screen another way. "sbExit" keeps the bars' values, and "sbDefault"
    // resets them to 0,0,0 and keeps that. An empty name closes the window itself: nothing is
    // stored, but the view keeps the last previewed tint.
    void barsTintLiveAndButtonsStore_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored"); // WCSetup afterwards; "" when untouched
        QTest::addColumn<QList<int>>("live");
        QTest::newRow("保存退出") << "sbExit" << "40;-20;255" << QList<int>{40, -20, 255};
        QTest::newRow("恢复默认") << "sbDefault" << "0;0;0" << QList<int>{0, 0, 0};
        QTest::newRow("close box") << "" << "" << QList<int>{40, -20, 255};
    }
    void barsTintLiveAndButtonsStore()
    {
        QFETCH(QString, button);
        QFETCH(QString, stored);
        QFETCH(QList<int>, live);
        testing::BlankDbFixture fx;
        SysParamStore settings(&fx.db);
        // The setting is primed with a value unlike the bars' values, so a close that stores
        // nothing shows up as 1;2;3 left in place.
        settings.write("WCSetup", "1;2;3");
        Live l;
        l.view = {30, -20, 0};
        TFrmWCSetup1 screen(&fx.db, &settings, l.tint());
        QCOMPARE(screen.windowTitle(), QStringLiteral("动态伪彩设置"));
        screen.show();
        // The bars open at the view's tint.
        QCOMPARE((QList<int>{screen.red(), screen.green(), screen.blue()}), (QList<int>{30, -20, 0}));
        screen.TR->setValue(40);
        // 300 is past the bar's range, so the slider clamps it to its end and the preview callback
        // receives 255.
        screen.TB->setValue(300); // the bar's end
        QCOMPARE((QList<int>{l.view[0], l.view[1], l.view[2]}), (QList<int>{40, -20, 255}));
        // A bar at 255 on red 200 previews 255; the sample itself is untouched.
        QImage sample = TFrmWCSetup1::samplePicture();
        QCOMPARE(qBlue(sample.pixel(260, 200)), 192);
        // The point is mapped from the 320x240 sample into the preview's own size, so the check
        // holds at whatever size the preview is drawn.
        QCOMPARE(qBlue(screen.preview().pixel(260 * screen.preview().width() / 320, 200 * screen.preview().height() / 240)), 255);

        if (button.isEmpty())
            screen.close();
        else
            screen.findChild<QPushButton *>(button)->click();
        QVERIFY(!screen.isVisible());
        QCOMPARE((QList<int>{l.view[0], l.view[1], l.view[2]}), live);
        // A stored tint is written as the three values joined by semicolons, e.g. 40;-20;255.
        QCOMPARE(settings.read("WCSetup"), stored.isEmpty() ? QStringLiteral("1;2;3") : stored);
        if (!stored.isEmpty()) {
            QCOMPARE(QStringLiteral("%1;%2;%3").arg(l.stored[0]).arg(l.stored[1]).arg(l.stored[2]), stored);
        } else {
            // Still 9 from Live's start, so the store callback was never called.
            QCOMPARE(l.stored[0], 9);
        }
    }

    // "保存编码" writes the bars into the chosen preset by its stored name, never into the first.
    void saveIntoPreset()
    {
        testing::BlankDbFixture fx;
        // The blank database already lists 默认 at row 0, so with this preset the list counts 2.
        fx.db.execute("INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES (' 暖色 ', 1, 1, 1)");
        Live l;
        // No settings store is given: this test only writes ColorSet rows, never WCSetup.
        TFrmWCSetup1 screen(&fx.db, nullptr, l.tint());
        screen.show();
        QCOMPARE(screen.lbYZWC->count(), 2);
        screen.setOffsets(11, 22, 33);
        screen.lbYZWC->setCurrentRow(0);
        screen.sbSave->click();
        // With the first row chosen, the default preset keeps 0,0,0 although the bars are at
        // 11,22,33.
        QCOMPARE(row(fx.db, "默认"), (QList<int>{0, 0, 0}));
        screen.lbYZWC->setCurrentRow(1);
        screen.sbSave->click();
        // The row is found by the name as stored, spaces and all; a trimmed name would match
        // nothing.
        QCOMPARE(row(fx.db, " 暖色 "), (QList<int>{11, 22, 33}));
        QCOMPARE(screen.lbYZWC->currentRow(), -1); // the list was read again
        screen.setOffsets(0, 0, 0);
        QListWidgetItem *warm = screen.lbYZWC->item(1);
        // The list was read again, so nothing is current yet; a click now leaves the view at the
        // 0,0,0 just set.
        emit screen.lbYZWC->itemClicked(warm);
        QCOMPARE((QList<int>{l.view[0], l.view[1], l.view[2]}), (QList<int>{0, 0, 0}));
        screen.lbYZWC->setCurrentItem(warm);
        // Only once the item is current does the click put the preset's values on the view.
        emit screen.lbYZWC->itemClicked(warm);
        QCOMPARE((QList<int>{l.view[0], l.view[1], l.view[2]}), (QList<int>{11, 22, 33}));
    }

    // The done-when case: the stored tint is on the capture view from the start; F11 changes
    // it, and the next still carries the new one.
    void f11TintsTheNextStill()
    {
        testing::VideoWindowFixture f;
        f.dm.settings.write("WCSetup", "30;-20;0");
        auto main = f.window();
        MainVideoArea &v = *main->videoArea;
        // Reading the settings puts WCSetup on the capture view before any live view is chosen.
        v.LoadPhotoVideoSettings();
        const video::Preview &view = v.views().captureView();
        QCOMPARE((QList<int>{view.redOffset(), view.greenOffset(), view.blueOffset()}),
                 (QList<int>{30, -20, 0}));
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(!v.sbWCSetup1->isHidden());
        QVERIFY(testing::waitForPicture(v.imgEV1));

        bool seen = false;
        // The handler runs when the F11 screen opens modally. The key click returns only after
        // sbExit has closed the screen, so `seen` is settled by the check that follows.
        testing::OnNextModal([&](QDialog *d) {
            auto *screen = qobject_cast<TFrmWCSetup1 *>(d);
            QVERIFY(screen);
            QCOMPARE(screen->red(), 30);
            screen->TR->setValue(-60);
            screen->TG->setValue(0);
            seen = true;
            screen->sbExit->click();
        });
        QTest::keyClick(main.get(), Qt::Key_F11);
        QVERIFY(seen);
        QCOMPARE(f.dm.settings.read("WCSetup"), QStringLiteral("-60;0;0"));
        // sbExit updates both the stored setting and the window's own copy; blue stays 0 from the
        // tint the screen opened with.
        QCOMPARE(v.WCSetup, (std::array<int, 3>{-60, 0, 0}));

        QSignalSpy captured(&v, &MainVideoArea::stillCaptured);
        QTest::keyClick(main.get(), Qt::Key_F2);
        QCOMPARE(captured.size(), 1);
        const QImage still = imaging::loadJpeg(captured[0][0].toString());
        const QColor device = testing::deviceColour(0);
        // The expected colour is the device colour with red lowered by 60 and floored at 0; e.g. a
        // device red of 50 gives 0.
        QVERIFY(testing::near(still.pixelColor(still.width() / 2, still.height() / 2),
                              QColor(qMax(0, device.red() - 60), device.green(), device.blue())));
    }
};

QTEST_MAIN(TestVideoLiveTint)
#include "tst_video_live_tint.moc"
