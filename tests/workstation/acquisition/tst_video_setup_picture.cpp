/*
 * Checks the picture dialog opened by sbVideoSetup2, whose four sliders drive the recording view's
 * brightness, contrast, hue and saturation while it is open. PictureWindow starts each test with
 * the view at (10, -20, 5, -7); press() moves the sliders, samples the view while the dialog is
 * still up, then clicks a button. Each test then compares the view, the four stored parameters and
 * the window's record settings to see what OK, cancel and default keep.
 */
#include "platform/ui/RadioGroup.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/UVideoSetup2VG.h"
#include "workstation/acquisition/VideoRules.h"

#include <QSlider>
#include <QToolButton>

using testing::VideoWindowFixture;

namespace {

using Picture = std::array<int, 4>;

Picture viewPicture(MainVideoArea &v)
{
    // Reads the view's own values, not the stored ones, in the same order as Picture and the
    // sliders.
    const video::PreviewSettings s = v.views().recordingView().settings();
    return {s.brightness, s.contrast, s.hue, s.saturation};
}

QStringList storedPicture()
{
    QStringList out;
    for (const char *key : {"VideoBrightness2", "VideoContrast2", "VideoHue2", "VideoSat2"})
        out << ReadSysParam(QLatin1String(key));
    return out;
}

void moveBars(QDialog *d, const Picture &to)
{
    const char *names[] = {"TBrightness", "TContrast", "TBHue", "TBSat"};
    for (int i = 0; i < 4; ++i)
        d->findChild<QSlider *>(QLatin1String(names[i]))->setValue(to[size_t(i)]);
}

// A window with the recording view live and its picture at (10, -20, 5, -7).
struct PictureWindow
{
    VideoWindowFixture f;
    // Members initialise in declaration order: f before main, main before v, as each is built from
    // the one before.
    std::unique_ptr<TFrmMain> main = f.window();
    MainVideoArea &v = *main->videoArea;
    PictureWindow()
    {
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        v.views().recordingView().setPictureAdjustments(10, -20, 5, -7);
    }
    // Opens "视频效果设置", moves the bars, looks at the live picture, then presses `button`.
    Picture press(const char *button, const Picture &bars)
    {
        Picture live{};
        testing::OnNextModal([&](QDialog *d) {
            moveBars(d, bars);
            // Sampled before the button is clicked, so it shows the bars' live effect.
            live = viewPicture(v);
            d->findChild<QToolButton *>(QLatin1String(button))->click();
        });
        v.sbVideoSetup2->click();
        return live;
    }
};

} // namespace

class TestVideoSetupPicture : public QObject
{
    Q_OBJECT

private slots:
    void theButtonComesWithTheRecordingView()
    {
        PictureWindow w;
        QVERIFY(!w.v.sbVideoSetup2->isHidden());
        w.v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(w.v.sbVideoSetup2->isHidden());
    }

    void barsKeepToTheirRanges()
    {
        PictureWindow w;
        // Out-of-range values are clamped: brightness and contrast to ±128, hue and saturation to
        // ±50.
        w.press("sbOK", {500, -500, 500, -500});
        QCOMPARE(storedPicture(), (QStringList{"128", "-128", "50", "-50"}));
    }

    void okKeepsAndStoresTheBars()
    {
        PictureWindow w;
        const Picture live = w.press("sbOK", {30, -40, 12, -9});
        QCOMPARE(live, (Picture{30, -40, 12, -9})); // the picture follows the bars
        QCOMPARE(viewPicture(w.v), (Picture{30, -40, 12, -9}));
        QCOMPARE(storedPicture(), (QStringList{"30", "-40", "12", "-9"}));
        const RecordVideoSettings &r = w.v.record;
        QCOMPARE((Picture{r.brightness, r.contrast, r.hue, r.saturation}), (Picture{30, -40, 12, -9}));
    }

    void cancelPutsBackEachValue()
    {
        PictureWindow w;
        const QStringList before = storedPicture();
        const Picture live = w.press("sbCancel", {100, 90, 40, 30});
        QCOMPARE(live, (Picture{100, 90, 40, 30}));
        // Cancel restores each of the view's starting values and leaves the store as it was.
        QCOMPARE(viewPicture(w.v), (Picture{10, -20, 5, -7}));
        QCOMPARE(storedPicture(), before);
        // Opened again, the bars start from the view's values.
        Picture shown{};
        testing::OnNextModal([&shown](QDialog *d) {
            shown = static_cast<TFrmVideoSetup2VG *>(d)->bars();
            d->reject();
        });
        w.v.sbVideoSetup2->click();
        QCOMPARE(shown, (Picture{10, -20, 5, -7}));
    }

    void defaultStoresZero()
    {
        PictureWindow w;
        // Default sets view, store and record to zero whatever the bars held.
        w.press("sbUseDefault", {60, 60, 20, 20});
        QCOMPARE(viewPicture(w.v), (Picture{0, 0, 0, 0}));
        QCOMPARE(storedPicture(), (QStringList{"0", "0", "0", "0"}));
        const RecordVideoSettings &r = w.v.record;
        QCOMPARE((Picture{r.brightness, r.contrast, r.hue, r.saturation}), (Picture{0, 0, 0, 0}));
    }
};

QTEST_MAIN(TestVideoSetupPicture)
#include "tst_video_setup_picture.moc"
