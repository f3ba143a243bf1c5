#include "platform/serial/ModemStatusPort.h"
#include "platform/ui/RadioGroup.h"
#include "platform/video/Recorder.h"
#include "tests/workstation/acquisition/VideoWindowFixture.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/FootSwitches.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/acquisition/VideoRules.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <fcntl.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::VideoWindowFixture;

namespace {

// A pseudo-terminal standing in for a serial port with a pedal on it. The kernel gives a pseudo-
// terminal no modem lines (TIOCMGET and TIOCMBIS fail there), so the lines of this one device are
// kept here and answered in place of the kernel's; every other call goes to the kernel.
struct PtyPedal
{
    int master = -1;
    QString path;
    dev_t device = 0;
    int lines = 0;  // CTS, DSR, ... as the pedal sets them
    int raised = 0; // DTR, RTS as the program raised them

    PtyPedal()
    {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        struct stat st {};
        fstat(slave, &st);
        device = st.st_rdev;
        ::close(slave);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyPedal()
    {
        if (master >= 0)
            ::close(master);
    }
    bool answers(int fd) const
    {
        struct stat st {};
        return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
    }
};

serial::ModemLineCall modemOf(QList<PtyPedal *> pedals)
{
    return [pedals](int fd, unsigned long request, int *bits) {
        for (PtyPedal *p : pedals) {
            if (!p->answers(fd))
                continue;
            switch (request) {
            case TIOCMGET: *bits = p->lines | p->raised; return 0;
            case TIOCMBIS: p->raised |= *bits; return 0;
            case TIOCMBIC: p->raised &= ~*bits; return 0;
            default: break;
            }
        }
        return ::ioctl(fd, request, bits);
    };
}

} // namespace

class TestFootswitchPty : public QObject
{
    Q_OBJECT

private slots:
    // Both pedals on pseudo-terminals, opened by path through the serial-port layer at the
    // window's first show and polled by the window's own timers: the capture pedal takes a still,
    // the recording pedal starts and stops a recording. The pedal's DTR and RTS, raised by the
    // program, are on in every status it reads.
    void pedalsOnPseudoTerminals()
    {
        PtyPedal capture, record;
        QVERIFY(!capture.path.isEmpty() && !record.path.isEmpty());
        serial::SetModemLineCall(modemOf({&capture, &record}));
        const auto restore = qScopeGuard([] { serial::SetModemLineCall({}); });

        VideoWindowFixture f;
        WriteSysParam(QStringLiteral("UseCom"), capture.path);
        WriteSysParam(QStringLiteral("FootSwitch"), QStringLiteral("0"));
        WriteSysParam(QStringLiteral("UseCom2"), record.path);
        WriteSysParam(QStringLiteral("FootSwitch2"), QStringLiteral("1"));
        auto main = f.window();
        main->show();
        QVERIFY(f.services.messages.shown.isEmpty());
        FootSwitches &pedals = *main->footSwitches;
        QVERIFY(pedals.SPComm1()->isOpen() && pedals.SPComm2()->isOpen());
        QCOMPARE(capture.raised, TIOCM_DTR | TIOCM_RTS);
        QCOMPARE(record.raised, TIOCM_DTR | TIOCM_RTS);

        MainVideoArea &v = *main->videoArea;
        v.rgVideoSwitch->setItemIndex(VideoCapture);
        QVERIFY(testing::waitForPicture(v.imgEV1));
        auto stills = [&] { return QDir(f.picDir()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(); };
        capture.lines = TIOCM_CTS;
        QTRY_VERIFY(pedals.FCapSwitchArmed());
        capture.lines = TIOCM_DSR;
        QTRY_COMPARE(stills(), 1);

        // The recording pedal works on release: down, up starts; down, up stops.
        RecordingArea &r = v.recording();
        v.rgVideoSwitch->setItemIndex(VideoRecord);
        QVERIFY(testing::waitForPicture(v.vg1));
        auto cycle = [&] {
            record.lines = TIOCM_DSR;
            QTRY_VERIFY(pedals.FRecSwitchArmed());
            record.lines = TIOCM_CTS;
            QTRY_VERIFY(!pedals.FRecSwitchArmed());
        };
        cycle();
        QVERIFY(r.isRecording());
        const quint64 target = r.recorder().framesPushed() + 10;
        QVERIFY(QTest::qWaitFor([&] { return r.recorder().framesPushed() >= target; }, 10000));
        cycle();
        QVERIFY(!r.isRecording());
        QCOMPARE(QDir(main->CurrentVideoDir()).entryList({QStringLiteral("*.avi")}, QDir::Files).size(), 1);
        QCOMPARE(stills(), 1);

        pedals.ClosePorts();
        QVERIFY(!pedals.SPComm1()->isOpen() && !pedals.SPComm2()->isOpen());
    }

    // A device on the pedal's port that sends data without end: the port drops it as it comes,
    // so what it holds stays a few kilobytes while megabytes go through, and the pedal's lines
    // still read as they are.
    void floodedPortKeepsNothing()
    {
        PtyPedal pedal;
        QVERIFY(!pedal.path.isEmpty());
        serial::SetModemLineCall(modemOf({&pedal}));
        const auto restore = qScopeGuard([] { serial::SetModemLineCall({}); });
        const auto port = serial::createSerialModemStatusPort();
        QVERIFY2(port->open(pedal.path), qPrintable(port->errorString()));
        QCOMPARE(::fcntl(pedal.master, F_SETFL, O_NONBLOCK), 0);

        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(44);
        for (char &c : noise)
            c = char(rng.bounded(256));
        constexpr qint64 Flood = 16 * 1024 * 1024;
        qint64 sent = 0, mostHeld = 0;
        QElapsedTimer clock;
        clock.start();
        while (sent < Flood && clock.elapsed() < 60000) {
            const ssize_t n = ::write(pedal.master, noise.constData(), size_t(noise.size()));
            if (n > 0)
                sent += n;
            QCoreApplication::processEvents();
            mostHeld = std::max(mostHeld, port->receivedBytesHeld());
        }
        QVERIFY2(sent >= Flood, qPrintable(QString::number(sent)));
        QVERIFY2(mostHeld <= 64 * 1024, qPrintable(QString::number(mostHeld)));
        pedal.lines = TIOCM_DSR;
        QCOMPARE(port->modemStatus(), int(serial::StatusDsr));
        pedal.lines = TIOCM_CTS;
        QCOMPARE(port->modemStatus(), int(serial::StatusCts));
    }
};

QTEST_MAIN(TestFootswitchPty)
#include "tst_footswitch_pty.moc"
