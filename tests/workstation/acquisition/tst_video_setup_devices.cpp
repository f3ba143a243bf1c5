/*
 * Drives the video settings dialog from the main window's setup button on the capture and
 * recording screens, checking what it shows, what it writes to the settings store and what the
 * window then does. SetupWindow writes the given parameters, builds a main window with the
 * advanced right, loads both settings groups and switches the view; open() rebuilds the window to
 * stand for a fresh program start over the same store. Because the dialog is modal, setup()
 * registers a handler for the next modal dialog before clicking, and all checks inside the dialog
 * run from that handler. QSettings is pointed at a temporary directory once for the whole run.
 */
#include "platform/ui/RadioGroup.h"
#include "platform/video/Encoders.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/VideoRules.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

using testing::VideoWindowFixture;

namespace {

// A missing list stops the whole run at once, naming the list, instead of failing later on a null
// pointer.
QComboBox *list(QDialog *d, const char *name)
{
    auto *c = d->findChild<QComboBox *>(QLatin1String(name));
    if (!c)
        qFatal("no list %s", name);
    return c;
}

// Item texts in list order, so a whole list can be compared in one QCOMPARE.
QStringList items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

void press(QDialog *d, const char *button)
{
    d->findChild<QToolButton *>(QLatin1String(button))->click();
}

// A window of a user with the advanced right, the switch on `item`, over the stored settings.
struct SetupWindow
{
    VideoWindowFixture f;
    std::unique_ptr<TFrmMain> main;
    MainVideoArea *v = nullptr;

    // plainCameras switches the backend to cameras without named inputs or standards and rescans
    // before any window exists. Stored values are written before open(), so the window reads them
    // when it loads its settings.
    explicit SetupWindow(int item, const QMap<QString, QString> &stored = {}, bool plainCameras = false)
    {
        if (plainCameras) {
            f.backend.setPlainCameras(true);
            f.backend.rescan();
        }
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            WriteSysParam(it.key(), it.value());
        open(item);
    }
    // The program started again: a new main window reads the settings store.
    void open(int item)
    {
        // The old window is destroyed before the new one is built, so two windows never share the
        // fixture at once.
        main.reset();
        main = f.window();
        // This right is what shows the setup button, which setup() checks before clicking it.
        main->FCurrentUserB1 = QStringLiteral("1");
        v = main->videoArea;
        // Both groups are loaded whatever the item, so switching screens later finds its settings
        // already read.
        v->LoadPhotoVideoSettings();
        v->LoadRecordVideoSettings();
        v->rgVideoSwitch->setItemIndex(item);
    }
    // "视频参数设置" with `inspect` on the screen it opens.
    void setup(std::function<void(QDialog *)> inspect)
    {
        QVERIFY(!v->sbVideoSetup->isHidden());
        bool seen = false;
        // The handler must be in place before the click, because click() returns only after the
        // modal dialog has closed; seen proves a dialog actually opened.
        testing::OnNextModal([&](QDialog *d) {
            seen = true;
            inspect(d);
        });
        v->sbVideoSetup->click();
        QVERIFY(seen);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &m : f.services.messages.shown)
            out << m.text;
        return out;
    }
};

} // namespace

class TestVideoSetupDevices : public QObject
{
    Q_OBJECT

private slots:
    // The user-scope settings path is redirected to m_settings, so the encoder setting written by
    // compressorSettings lands in an empty directory of this run.
    void initTestCase()
    {
        // The encoder's setting is kept per computer: not in the tester's own settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    // Stored → shown → saved → the window's fields, and read again at the next start. The fifth
    // item of an older VideoSet1 is dropped.
    void captureScreenRoundTrip()
    {
        // From the checks below, the five fields are device 1, source 1 (S-Video), width 352,
        // height 288 and format YUYV.
        SetupWindow w(VideoCapture, {{"VideoSet1", "1;1;352;288;YUYV"}});
        QString title;
        w.setup([&](QDialog *d) {
            title = d->windowTitle();
            QCOMPARE(items(list(d, "cmbVideoInput")), (QStringList{"测试图像 1", "测试图像 2"}));
            QCOMPARE(list(d, "cmbVideoInput")->currentIndex(), 1); // the stored device, not the first
            QCOMPARE(list(d, "cmbVideoSource")->currentText(), QStringLiteral("S-Video"));
            QCOMPARE(items(list(d, "cmbVideoSize")),
                     (QStringList{"320 x 240", "352 x 288", "640 x 480", "768 x 576"}));
            QCOMPARE(list(d, "cmbVideoSize")->currentText(), QStringLiteral("352 x 288"));
            QCOMPARE(list(d, "cmbVideoFormat")->currentText(), QStringLiteral("YUYV"));
            QCOMPARE(list(d, "cmbVideoZS")->currentText(), QStringLiteral("PAL"));
            // Source index 0 and size index 3, which is "768 x 576" in the list above; these four
            // values are what OK must store.
            list(d, "cmbVideoSource")->setCurrentIndex(0);
            list(d, "cmbVideoSize")->setCurrentIndex(3);
            press(d, "sbOK");
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(title, QStringLiteral("视频参数设置 - 拍照的视频设置"));
        // Worked through: device 1 kept, source 0, width 768, height 576, and no fifth field, so
        // photo.format stays empty.
        QCOMPARE(ReadSysParam("VideoSet1"), QStringLiteral("1;0;768;576"));
        const PhotoVideoSettings &p = w.v->photo;
        QCOMPARE((QList<int>{p.device, p.source, p.width, p.height}), (QList<int>{1, 0, 768, 576}));
        QVERIFY(p.format.isEmpty());
        // The view was restarted with them.
        QVERIFY(QTest::qWaitFor([&] { return !w.v->views().captureView().grabFrame().isNull(); }, 10000));
        // The restarted view must give frames of the new size, and pixel (5, 5) must carry device
        // 1's colour, proving the device was kept.
        QCOMPARE(w.v->views().captureView().grabFrame().size(), QSize(768, 576));
        QVERIFY(testing::near(w.v->views().captureView().grabFrame().pixelColor(5, 5), testing::deviceColour(1)));

        // A new window reading the store must load the same four values and show them in the
        // dialog.
        w.open(VideoCapture);
        QCOMPARE((QList<int>{w.v->photo.device, w.v->photo.source, w.v->photo.width, w.v->photo.height}),
                 (QList<int>{1, 0, 768, 576}));
        w.setup([](QDialog *d) { QCOMPARE(list(d, "cmbVideoSize")->currentText(), QStringLiteral("768 x 576")); });
    }

    void recordingScreenRoundTrip()
    {
        // By the checks below, the eight fields are device, source, size index, format index,
        // standard index, audio flag, audio source and audio input; so size 2 is "640 x 480",
        // format 1 MJPG, standard 1 NTSC, audio input 1.
        SetupWindow w(VideoRecord, {{"VideoSet2", "1;1;2;1;1;1;0;1"},
                                    {"VideoCompress2Name", "jpegenc"},
                                    {"VideoCompress2Type", "0"}});
        QString title;
        w.setup([&](QDialog *d) {
            title = d->windowTitle();
            QCOMPARE(items(list(d, "cmbVideoInput")), (QStringList{"测试图像 1", "测试图像 2"}));
            QCOMPARE(items(list(d, "cmbVideoSource")), (QStringList{"Composite", "S-Video"}));
            QCOMPARE(list(d, "cmbVideoSource")->currentIndex(), 1);
            QCOMPARE(list(d, "cmbVideoSize")->currentText(), QStringLiteral("640 x 480"));
            QCOMPARE(list(d, "cmbVideoFormat")->currentText(), QStringLiteral("MJPG"));
            QCOMPARE(list(d, "cmbVideoZS")->currentText(), QStringLiteral("NTSC"));
            QCOMPARE(items(list(d, "cmbVideoCompressType")),
                     (QStringList{"不压缩（采集的文件大，对电脑性能要求相对较低）",
                                  "压缩（采集的文件小，对电脑性能要求较高）"}));
            QCOMPARE(list(d, "cmbVideoCompressType")->currentIndex(), 0);
            QCOMPARE(list(d, "cmbVideoCompressor")->currentText(), QStringLiteral("jpegenc"));
            QCOMPARE(items(list(d, "cmbAudioSource")), (QStringList{"测试声音 1"}));
            QCOMPARE(list(d, "cmbAudioInput")->currentIndex(), 1);
            // Size becomes index 3, compression is turned on and audio input goes to 0; only the
            // third field, the last field and the compress type change.
            list(d, "cmbVideoSize")->setCurrentIndex(3);
            list(d, "cmbVideoCompressType")->setCurrentIndex(1);
            list(d, "cmbAudioInput")->setCurrentIndex(0);
            press(d, "sbOK");
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(title, QStringLiteral("视频参数设置 - 录像的视频设置"));
        // Worked through: "1;1;2;1;1;1;0;1" becomes "1;1;3;1;1;1;0;0", the compressor name is kept
        // and the compress type goes from 0 to 1.
        QCOMPARE(ReadSysParam("VideoSet2"), QStringLiteral("1;1;3;1;1;1;0;0"));
        QCOMPARE(ReadSysParam("VideoCompress2Name"), QStringLiteral("jpegenc"));
        QCOMPARE(ReadSysParam("VideoCompress2Type"), QStringLiteral("1"));
        // The record settings in store order, then compressor name and type, so one comparison
        // covers the state right after OK and after a restart.
        const auto fields = [](const RecordVideoSettings &r) {
            return QStringList{QString::number(r.device), QString::number(r.source), QString::number(r.size),
                               QString::number(r.format), QString::number(r.standard), r.audioRecord,
                               QString::number(r.audioSource), QString::number(r.audioInput), r.compressorName,
                               QString::number(r.compressType)};
        };
        const QStringList expected{"1", "1", "3", "1", "1", "1", "0", "0", "jpegenc", "1"};
        QCOMPARE(fields(w.v->record), expected);
        QVERIFY(testing::waitForPicture(w.v->vg1));
        // The window may still show the last frame from before the restart: wait for the new view.
        QVERIFY(QTest::qWaitFor([&] { return !w.v->views().recordingView().grabFrame().isNull(); }, 10000));
        // Size index 3 gives 768 x 576, the same as on the capture screen.
        QCOMPARE(w.v->views().recordingView().grabFrame().size(), QSize(768, 576));

        w.open(VideoRecord);
        QCOMPARE(fields(w.v->record), expected);
    }

    // Without inputs or standards the lists offer numbered ones; "视频通道3" is source 2.
    void camerasWithoutInputs()
    {
        SetupWindow w(VideoCapture, {}, true);
        w.setup([](QDialog *d) {
            QCOMPARE(items(list(d, "cmbVideoSource")),
                     (QStringList{"视频通道1", "视频通道2", "视频通道3", "视频通道4", "视频通道5", "视频通道6",
                                  "视频通道7", "视频通道8"}));
            // Source names count from 1, so "视频通道3" sits at index 2 and is stored as source 2;
            // size index 2 gives 640 x 480, hence "0;2;640;480".
            list(d, "cmbVideoSource")->setCurrentIndex(list(d, "cmbVideoSource")->findText("视频通道3"));
            list(d, "cmbVideoSize")->setCurrentIndex(2);
            press(d, "sbOK");
        });
        QCOMPARE(ReadSysParam("VideoSet1"), QStringLiteral("0;2;640;480"));

        // On the recording screen the numbered names differ and the standards list is numbered as
        // well.
        w.v->rgVideoSwitch->setItemIndex(VideoRecord);
        w.setup([](QDialog *d) {
            QCOMPARE(items(list(d, "cmbVideoSource")), (QStringList{"视频源1", "视频源2", "视频源3", "视频源4", "视频源5"}));
            QCOMPARE(items(list(d, "cmbVideoZS")), (QStringList{"制式1", "制式2", "制式3", "制式4"}));
        });
    }

    void missingSelection_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("cleared");
        QTest::addColumn<QString>("message");
        // Three required lists on each of two screens give six rows.
        for (int item : {int(VideoCapture), int(VideoRecord)}) {
            const char *screen = item == VideoCapture ? "capture" : "recording";
            QTest::addRow("%s, device", screen) << item << "cmbVideoInput" << "请您选择采集卡！";
            QTest::addRow("%s, source", screen) << item << "cmbVideoSource" << "请您选择视频源！";
            QTest::addRow("%s, size", screen) << item << "cmbVideoSize" << "请您选择视频大小！";
        }
    }
    void missingSelection()
    {
        QFETCH(int, item);
        QFETCH(QString, cleared);
        QFETCH(QString, message);
        // Both stores start fully valid, so only the cleared list is missing and either screen's
        // store can be checked unchanged.
        SetupWindow w(item, {{"VideoSet1", "0;0;640;480"}, {"VideoSet2", "0;0;2;0;0;0;0;0"}});
        bool stays = false;
        w.setup([&](QDialog *d) {
            QComboBox *c = list(d, cleared.toLatin1().constData());
            {
                // Signals are blocked so emptying the list does not switch devices; the dialog
                // still finds index -1 when OK is pressed.
                const QSignalBlocker quiet(c); // no device change
                c->setCurrentIndex(-1);
            }
            press(d, "sbOK");
            stays = d->isVisible();
        });
        // A missing required choice keeps the dialog open, shows exactly one message and writes
        // neither store.
        QVERIFY(stays);
        QCOMPARE(w.messages(), QStringList{message});
        QCOMPARE(ReadSysParam("VideoSet1"), QStringLiteral("0;0;640;480"));
        QCOMPARE(ReadSysParam("VideoSet2"), QStringLiteral("0;0;2;0;0;0;0;0"));
    }

    void unselectedListsStoreMinusOne()
    {
        SetupWindow w(VideoRecord, {{"VideoSet2", "0;0;2;0;0;1;0;0"}});
        w.setup([](QDialog *d) {
            for (const char *name : {"cmbVideoFormat", "cmbVideoZS", "cmbAudioSource", "cmbAudioInput"})
                list(d, name)->setCurrentIndex(-1);
            press(d, "sbOK");
        });
        // Unlike device, source and size, these four lists may be empty: each stores -1 and OK
        // goes through, so the window's format also becomes -1.
        QCOMPARE(ReadSysParam("VideoSet2"), QStringLiteral("0;0;2;-1;-1;1;-1;-1"));
        QCOMPARE(w.v->record.format, -1);
    }

    // A device chosen on the screen shows at once; cancelling goes back to the stored one.
    void cancelRestartsTheStoredDevice()
    {
        SetupWindow w(VideoRecord, {{"VideoSet2", "0;0;2;0;0;0;0;0"}});
        QVERIFY(testing::waitForPicture(w.v->vg1));
        // Polls the recording view for up to ten seconds until pixel (5, 5) has the colour of the
        // given device.
        const auto shows = [&w](int device) {
            return QTest::qWaitFor([&] {
                const QImage f = w.v->views().recordingView().grabFrame();
                return !f.isNull() && testing::near(f.pixelColor(5, 5), testing::deviceColour(device));
            }, 10000);
        };
        bool second = false;
        w.setup([&](QDialog *d) {
            list(d, "cmbVideoInput")->setCurrentIndex(1);
            // Checked while the dialog is still open, proving a chosen device shows before any OK.
            second = shows(1);
            press(d, "sbExit");
        });
        // After sbExit the view returns to device 0, the window keeps device 0 and the store is
        // untouched.
        QVERIFY(second);
        QVERIFY(shows(0));
        QCOMPARE(w.v->record.device, 0);
        QCOMPARE(ReadSysParam("VideoSet2"), QStringLiteral("0;0;2;0;0;0;0;0"));
    }

    // The compressor list holds encoders an AVI can carry; the settings button changes the
    // chosen one's main setting, kept for the next recordings.
    void compressorSettings()
    {
        const QStringList encoders = video::VideoCompressors();
        QVERIFY(encoders.contains(QStringLiteral("jpegenc")));
        QVERIFY(!encoders.contains(QStringLiteral("theoraenc"))); // not in an AVI
        QVERIFY(!encoders.contains(QStringLiteral("y4menc")));
        SetupWindow w(VideoRecord, {{"VideoCompress2Name", "jpegenc"}});
        int shownValue = -1;
        w.setup([&](QDialog *d) {
            // A second handler for the codec dialog that sbCodecSetup opens over the settings
            // dialog; it must be registered before that press.
            testing::OnNextModal([&](QDialog *codec) {
                auto *spin = codec->findChild<QSpinBox *>(QStringLiteral("codecValue"));
                shownValue = spin->value();
                spin->setValue(42);
                codec->accept();
            });
            press(d, "sbCodecSetup");
        });
        QCOMPARE(shownValue, 85); // the encoder's own default
        // The new value is kept by the encoder-settings functions and also appears in the
        // encoder's description text.
        QCOMPARE(video::EncoderMainSetting(QStringLiteral("jpegenc"))->value, 42);
        QCOMPARE(video::EncoderDescription(QStringLiteral("jpegenc")), QStringLiteral("jpegenc quality=42"));
    }

    // The encoder's settings dialog is wide enough for a window manager to show its whole title,
    // and names its setting and what it does in Chinese, not in the encoder's own English.
    void compressorDialogTitleWholeAndTextsInChinese_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("label");
        QTest::newRow("quality") << QStringLiteral("jpegenc") << QStringLiteral("压缩质量：");
        QTest::newRow("bit rate") << QStringLiteral("vp8enc") << QStringLiteral("码率：");
    }
    void compressorDialogTitleWholeAndTextsInChinese()
    {
        QFETCH(QString, encoder);
        QFETCH(QString, label);
        if (!video::VideoCompressors().contains(encoder))
            QSKIP("the encoder is not installed");
        SetupWindow w(VideoRecord, {{"VideoCompress2Name", encoder}});
        QString title;
        int width = 0;
        QFont font;
        QStringList texts;
        QImage help;
        w.setup([&](QDialog *d) {
            QCOMPARE(list(d, "cmbVideoCompressor")->currentText(), encoder);
            testing::OnNextModal([&](QDialog *codec) {
                title = codec->windowTitle();
                width = codec->width();
                font = codec->font();
                // Only labels visible within the dialog are collected, so hidden labels cannot
                // satisfy or fail the text checks.
                for (QLabel *l : codec->findChildren<QLabel *>())
                    if (l->isVisibleTo(codec))
                        texts << l->text();
                const QImage shot = codec->grab().toImage();
                // The help label's rectangle is mapped into dialog coordinates and cut from a grab
                // of the whole dialog.
                if (auto *line = codec->findChild<QLabel *>(QStringLiteral("codecHelp")))
                    help = shot.copy(QRect(line->mapTo(codec, QPoint(0, 0)), line->size()));
            });
            press(d, "sbCodecSetup");
        });
        QCOMPARE(title, QStringLiteral("视频压缩编码器设置 - ") + encoder);
        // A title bar holds the title in a bold face beside an icon and three buttons.
        QFont bold = font;
        bold.setBold(true);
        // Bold title width plus 4 × 20 pixels for the icon and three buttons; a title 300 pixels
        // wide needs a dialog at least 380 wide.
        const int needed = QFontMetrics(bold).horizontalAdvance(title) + 4 * 20;
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
        QVERIFY2(texts.contains(label), qPrintable(texts.join(QLatin1Char('|'))));
        // Any run of two or more Latin letters counts as an English word; single letters pass.
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(word), qPrintable(text));
        // The help line is painted: dark text on the dialog's light background.
        QVERIFY(!help.isNull());
        // Counts pixels with grey below 100; more than 30 means text was painted on the light
        // background.
        int dark = 0;
        for (int y = 0; y < help.height(); ++y)
            for (int x = 0; x < help.width(); ++x)
                dark += qGray(help.pixel(x, y)) < 100;
        QVERIFY2(dark > 30, qPrintable(QString::number(dark)));
    }

private:
    // Lives as long as the test object, so the path set in initTestCase stays valid for every
    // test.
    QTemporaryDir m_settings;
};

QTEST_MAIN(TestVideoSetupDevices)
#include "tst_video_setup_devices.moc"
