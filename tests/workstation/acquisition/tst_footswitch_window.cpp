/*
 * Drives both foot pedals through a whole main window, with fake ports in place of serial
 * hardware. PedalWindow stores the settings, creates the window, swaps makePort for FakePort
 * before the first show and shares one FakeModems with every port it creates. Each tick sets a
 * port's status and then calls the active polling timer's slot by name, so timing is fully under
 * the test's control. The tests cover which timers start and which ports open, the error shown for
 * a port that fails to open, capture and recording through the pedals, and pedals being refused
 * while the window is busy.
 */
#include "platform/serial/ModemStatusPort.h"
#include "platform/ui/RadioGroup.h"
#include "platform/video/Recorder.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/FootSwitches.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"
#include "common/Guarded.h"

#include <QDialog>
#include <QMap>
#include <QTimer>
#include <QToolButton>

using testing::VideoWindowFixture;
using Ticks = QList<int>;
using Stored = QMap<QString, QString>;

namespace {

// The pedals' ports: each port name reads the status the test sets; names in `absent` do not
// open.
struct FakeModems
{
    // A port name that was never set reads 0, the default of QMap::value.
    QMap<QString, int> status;
    // Every name passed to open, in call order and including failed opens; settings() compares
    // this list.
    QStringList opened;
    QStringList absent;
};

class FakePort final : public serial::ModemStatusPort
{
public:
    explicit FakePort(FakeModems &modems) : m_modems(modems) {}
    bool open(const QString &name) override
    {
        m_modems.opened << name;
        // An absent name leaves m_name empty, so the port reports itself closed and every read
        // returns 0.
        m_name = m_modems.absent.contains(name) ? QString() : name;
        return !m_name.isEmpty();
    }
    void close() override { m_name.clear(); }
    bool isOpen() const override { return !m_name.isEmpty(); }
    int modemStatus() override { return isOpen() ? m_modems.status.value(m_name) : 0; }
    QString errorString() const override { return {}; }

private:
    // A reference only: in PedalWindow, main is declared after modems, so the window and its ports
    // are destroyed before the modems they read.
    FakeModems &m_modems;
    QString m_name;
};

int stillCount(const QString &dir)
{
    return int(QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
}

// A window whose settings are stored before it is made, with fake ports, shown so that the
// ports open. Each tick is given by the test: it runs the polling timer's handler itself.
struct PedalWindow
{
    VideoWindowFixture f;
    FakeModems modems;
    std::unique_ptr<TFrmMain> main;
    FootSwitches *pedals = nullptr;

    explicit PedalWindow(const Stored &settings, const QStringList &absent = {})
    {
        // Written before window() is called, so the window finds these settings when it is
        // created.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            WriteSysParam(it.key(), it.value());
        modems.absent = absent;
        main = f.window();
        pedals = main->footSwitches;
        // Set before show() because the ports open at the first show; the lambda captures this, so
        // a PedalWindow must stay where it was built.
        pedals->makePort = [this] { return std::make_unique<FakePort>(modems); };
        main->show();
    }
    // One tick of the timer polling `port` (COM3 capture, COM4 recording) in `status`.
    void tick(const QString &port, int status)
    {
        // The status is stored before the handler runs, so the handler reads the new value on this
        // tick.
        modems.status[port] = status;
        const bool capture = port == QLatin1String("COM3");
        // The capture pedal polls with Timer1 on press or Timer2 on release, the recording pedal
        // with Timer4 or Timer5; only the running one is called.
        QTimer *timer = activeOf(capture ? pedals->Timer1 : pedals->Timer4,
                                 capture ? pedals->Timer2 : pedals->Timer5);
        QVERIFY(timer);
        // The slot name is the timer's objectName followed by "Timer", so Timer1 calls
        // Timer1Timer.
        QVERIFY(QMetaObject::invokeMethod(pedals, (timer->objectName() + QStringLiteral("Timer")).toLatin1().constData()));
    }
    void press(const QString &port)
    {
        // CTS then DSR: the first tick arms the poller and the second fires a press-triggered
        // pedal.
        tick(port, 0x10);
        tick(port, 0x20);
    }
    // If both timers are active, a is chosen; if neither is, the result is null.
    static QTimer *activeOf(QTimer *a, QTimer *b) { return a->isActive() ? a : b->isActive() ? b : nullptr; }
    bool live(int item)
    {
        main->videoArea->rgVideoSwitch->setItemIndex(item);
        // Waiting for a picture makes sure the view shows live video before any pedal acts on it.
        return item == VideoCapture ? testing::waitForPicture(main->videoArea->imgEV1)
                                    : testing::waitForPicture(main->videoArea->vg1);
    }
    int stills() const { return stillCount(f.picDir()); }
};

} // namespace

class TestFootswitchWindow : public QObject
{
    Q_OBJECT

private slots:
    // Which of the four 20 ms timers poll and which ports open at the first show.
    void settings_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("nothing stored") << Stored{} << QStringList{} << QStringList{};
        QTest::newRow("not used") << Stored{{"UseCom", "不使用"}, {"UseCom2", "不使用"}, {"FootSwitch", "0"}}
                                  << QStringList{} << QStringList{};
        QTest::newRow("capture on press") << Stored{{"UseCom", "COM3"}, {"FootSwitch", "0"}}
                                          << QStringList{"Timer1"} << QStringList{"COM3"};
        QTest::newRow("capture on release") << Stored{{"UseCom", "COM3"}, {"FootSwitch", "1"}}
                                            << QStringList{"Timer2"} << QStringList{"COM3"};
        // With no FootSwitch2 stored, the recording pedal uses the press trigger, so Timer4 runs.
        QTest::newRow("trigger missing presses") << Stored{{"UseCom2", "COM4"}}
                                                 << QStringList{"Timer4"} << QStringList{"COM4"};
        QTest::newRow("both, recording on release")
            << Stored{{"UseCom", "COM3"}, {"FootSwitch", "0"}, {"UseCom2", "/dev/ttyUSB0"}, {"FootSwitch2", "1"}}
            << QStringList{"Timer1", "Timer5"} << QStringList{"COM3", "/dev/ttyUSB0"};
    }
    void settings()
    {
        QFETCH(Stored, stored);
        QFETCH(QStringList, active);
        QFETCH(QStringList, opened);
        PedalWindow w(stored);
        QStringList running;
        for (QTimer *t : {w.pedals->Timer1, w.pedals->Timer2, w.pedals->Timer4, w.pedals->Timer5}) {
            // All four timers have a 20 ms interval, whether or not they are running.
            QCOMPARE(t->interval(), 20);
            if (t->isActive())
                running << t->objectName();
        }
        QCOMPARE(running, active);
        QCOMPARE(w.modems.opened, opened);
        QVERIFY(w.f.services.messages.shown.isEmpty());
    }

    // A port that does not open is named; that switch never fires, F2 still captures.
    void portThatDoesNotOpen()
    {
        // Both names are listed as absent, so both opens fail and each pedal shows its own
        // message.
        PedalWindow w({{"UseCom", "COM3"}, {"UseCom2", "COM4"}}, {"COM3", "COM4"});
        QCOMPARE(w.f.services.messages.shown.size(), 2);
        QCOMPARE(w.f.services.messages.shown[0].text,
                 QStringLiteral("错误，无法开启 COM3 下的脚踏板用于采集图片！\r\r请选择其它的COM口。"));
        QCOMPARE(w.f.services.messages.shown[1].text,
                 QStringLiteral("错误，无法开启 COM4 下的脚踏板用于录像！\r\r请选择其它的COM口。"));
        QVERIFY(w.live(VideoCapture));
        // The failed port reads 0 whatever status is set, so this press neither arms nor fires.
        w.press(QStringLiteral("COM3"));
        QCOMPARE(w.stills(), 0);
        QTest::keyClick(w.main.get(), Qt::Key_F2);
        QCOMPARE(w.stills(), 1);
    }

    // The capture switch through the window: the stills written after the ticks.
    void captureSwitch_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<Ticks>("status");
        QTest::addColumn<int>("stills");
        QTest::newRow("press: captures when pressed") << "0" << Ticks{0x10, 0x20} << 1;
        // Letting go on the last tick adds nothing for a press-triggered pedal.
        QTest::newRow("press: nothing when let go") << "0" << Ticks{0x10, 0x20, 0x20, 0x10} << 1;
        QTest::newRow("release: nothing when pressed") << "1" << Ticks{0x10, 0x20} << 0;
        QTest::newRow("release: captures when let go") << "1" << Ticks{0x10, 0x20, 0x10} << 1;
        // Held from the first tick, the pedal is never armed, so nothing is captured.
        QTest::newRow("press: held at start") << "0" << Ticks{0x20, 0x20} << 0;
        QTest::newRow("two presses, two stills") << "0" << Ticks{0x10, 0x20, 0x10, 0x20} << 2;
    }
    void captureSwitch()
    {
        QFETCH(QString, trigger);
        QFETCH(Ticks, status);
        QFETCH(int, stills);
        PedalWindow w({{"UseCom", "COM3"}, {"FootSwitch", trigger}});
        QVERIFY(w.live(VideoCapture));
        for (int s : status)
            w.tick(QStringLiteral("COM3"), s);
        QCOMPARE(w.stills(), stills);
    }

    // While a modal window is open or a command runs the pedal does nothing, and its press is
    // used up: it does not capture later on its own.
    void refusedWhileBusy()
    {
        PedalWindow w({{"UseCom", "COM3"}, {"FootSwitch", "0"}});
        QVERIFY(w.live(VideoCapture));
        bool seen = false;
        // The callback runs while the dialog is open, so the press arrives during the modal state.
        testing::OnNextModal([&](QDialog *) {
            seen = true;
            w.press(QStringLiteral("COM3"));
        });
        QDialog dialog(w.main.get());
        dialog.exec();
        QVERIFY(seen);
        QCOMPARE(w.stills(), 0);
        // The refused press leaves the pedal disarmed instead of armed and waiting.
        QVERIFY(!w.pedals->FCapSwitchArmed());
        // DSR alone cannot fire, because only a CTS tick arms the pedal again.
        w.tick(QStringLiteral("COM3"), 0x20); // still held after the window closed
        QCOMPARE(w.stills(), 0);

        // guarded runs the press while a command is in progress, which refuses it the same way a
        // modal window does.
        guarded([&] { w.press(QStringLiteral("COM3")); });
        QCOMPARE(w.stills(), 0);
        QVERIFY(!w.pedals->FCapSwitchArmed());

        // A fresh rest-then-held cycle, with nothing in the way, captures exactly one still.
        w.press(QStringLiteral("COM3"));
        QCOMPARE(w.stills(), 1);
    }

    // The recording switch works on the recording view with its button enabled: twice pressed,
    // a recording started and stopped.
    void recordingSwitch()
    {
        PedalWindow w({{"UseCom2", "COM4"}, {"FootSwitch2", "0"}});
        RecordingArea &r = w.main->videoArea->recording();
        QVERIFY(w.live(VideoCapture));
        // On the capture view, the recording pedal neither starts a recording nor stays armed.
        w.press(QStringLiteral("COM4"));
        QVERIFY(!r.isRecording());
        QVERIFY(!w.pedals->FRecSwitchArmed());

        QVERIFY(w.live(VideoRecord));
        // With the start button disabled, a press on the recording view is ignored.
        w.main->videoArea->sbStartRecord->setEnabled(false);
        w.press(QStringLiteral("COM4"));
        QVERIFY(!r.isRecording());
        w.main->videoArea->sbStartRecord->setEnabled(true);

        w.press(QStringLiteral("COM4"));
        QVERIFY(r.isRecording());
        // Ten more frames must reach the recorder before the stop, so there is video in the file
        // it writes.
        const quint64 target = r.recorder().framesPushed() + 10;
        QVERIFY(QTest::qWaitFor([&] { return r.recorder().framesPushed() >= target; }, 10000));
        w.press(QStringLiteral("COM4"));
        QVERIFY(!r.isRecording());
        // The start and stop produced exactly one .avi file in the current video folder.
        QCOMPARE(QDir(w.main->CurrentVideoDir()).entryList({QStringLiteral("*.avi")}, QDir::Files).size(), 1);
    }
};

QTEST_MAIN(TestFootswitchWindow)
#include "tst_footswitch_window.moc"
