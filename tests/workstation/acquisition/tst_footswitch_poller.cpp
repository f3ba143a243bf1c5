/*
 * Tests the foot-pedal polling logic and the serial-port naming without a window or real hardware.
 * Each data row feeds a fresh PedalPoller one modem status per tick and records the ticks on which
 * tick() returns true. The other two slots check how a stored port setting maps to a device path
 * and which port names the settings offer.
 */
#include "platform/serial/ModemStatusPort.h"
#include "workstation/acquisition/FootSwitches.h"

#include <QTest>

using Ticks = QList<int>;
// Registering PedalTrigger as a metatype lets it serve as a QTest column type and be read back
// with QFETCH.
Q_DECLARE_METATYPE(PedalTrigger)

class TestFootswitchPoller : public QObject
{
    Q_OBJECT

private slots:
    // One modem status per tick, as a scripted port reports it; the ticks on which the command
    // is due. CTS alone (0x10) is the pedal at rest, DSR alone (0x20) held down.
    void commandsOfAStatusSequence_data()
    {
        // Each row names the trigger, the status read on each tick, and the zero-based indices of
        // the ticks that must fire.
        QTest::addColumn<PedalTrigger>("trigger");
        QTest::addColumn<Ticks>("status");
        QTest::addColumn<Ticks>("fires");
        const auto press = PedalTrigger::Press;
        const auto release = PedalTrigger::Release;
        QTest::newRow("press fires once while held") << press << Ticks{0x10, 0x20, 0x20, 0x20} << Ticks{1};
        QTest::newRow("press: letting go does nothing") << press << Ticks{0x10, 0x20, 0x10, 0x10} << Ticks{1};
        // Tick 0 (CTS) arms, tick 1 (DSR) fires, tick 2 (CTS) arms again, tick 3 fires, so fires
        // is {1, 3}.
        QTest::newRow("press: each cycle once") << press << Ticks{0x10, 0x20, 0x10, 0x20} << Ticks{1, 3};
        QTest::newRow("release fires on letting go") << release << Ticks{0x10, 0x20, 0x20, 0x10, 0x10} << Ticks{3};
        QTest::newRow("press: held at start waits for a new press")
            << press << Ticks{0x20, 0x20, 0x10, 0x20} << Ticks{3};
        QTest::newRow("release: held at start fires when let go") << release << Ticks{0x20, 0x10} << Ticks{1};
        QTest::newRow("both lines neither arm nor fire") << press << Ticks{0x30, 0x20, 0x30} << Ticks{};
        QTest::newRow("ring with DSR does not fire") << press << Ticks{0x10, 0x50, 0x60} << Ticks{};
        QTest::newRow("other lines between keep it armed") << press << Ticks{0x10, 0x30, 0x50, 0x20} << Ticks{3};
        QTest::newRow("carrier with CTS does not arm") << press << Ticks{0x90, 0x20} << Ticks{};
        QTest::newRow("a closed port reads 0") << press << Ticks{0, 0, 0} << Ticks{};
    }
    void commandsOfAStatusSequence()
    {
        QFETCH(PedalTrigger, trigger);
        QFETCH(Ticks, status);
        QFETCH(Ticks, fires);
        // A new poller for each row, so arming left over from one row cannot affect the next.
        PedalPoller poller;
        Ticks fired;
        for (int i = 0; i < status.size(); ++i) {
            const int now = status[i];
            // The lambda captures this tick's status by value, so the poller reads exactly the
            // scripted value for tick i.
            if (poller.tick(trigger, [now] { return now; }))
                fired << i;
        }
        QCOMPARE(fired, fires);
    }

    void portNames_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("device");
        // COMn maps to ttyS(n-1): COM3 becomes /dev/ttyS2 and COM12 becomes /dev/ttyS11.
        QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("COM3") << "COM3" << "/dev/ttyS2";
        QTest::newRow("COM12") << "COM12" << "/dev/ttyS11";
        QTest::newRow("device path") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("device name") << "ttyACM1" << "/dev/ttyACM1";
        // An empty result means the setting is refused: a path outside /dev, or one that climbs
        // out of /dev through "..".
        QTest::newRow("path elsewhere") << "/tmp/pedal" << "";
        QTest::newRow("out of /dev") << "/dev/../etc/passwd" << "";
        QTest::newRow("up from /dev") << "../etc/passwd" << "";
    }
    void portNames()
    {
        QFETCH(QString, setting);
        QFETCH(QString, device);
        QCOMPARE(serial::SystemPortPath(setting), device);
    }

    // The settings offer the twelve ports by their stored names first.
    void offeredPorts()
    {
        const QStringList offered = serial::OfferedPortNames();
        QVERIFY(offered.size() >= 12);
        QCOMPARE(offered.first(), QStringLiteral("COM1"));
        QCOMPARE(offered.at(11), QStringLiteral("COM12"));
        // Past the twelve COM names, the list must not repeat /dev/ttyS0, which COM1 already
        // stands for.
        QVERIFY(!offered.mid(12).contains(QStringLiteral("/dev/ttyS0")));
    }
};

QTEST_GUILESS_MAIN(TestFootswitchPoller)
#include "tst_footswitch_poller.moc"
