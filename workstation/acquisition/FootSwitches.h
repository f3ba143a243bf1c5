#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MainVideoArea;
class QTimer;

namespace serial {
class ModemStatusPort;
}

// When a pedal gives its command: as it goes down ("踩下") or as it comes up ("松开").
enum class PedalTrigger { Press, Release };

// The stored trigger ("FootSwitch", "FootSwitch2"): "0" presses, any other value releases; an
// unreadable (empty) value presses.
PedalTrigger PedalTriggerFromSetting(const QString &value);

// A port setting ("UseCom", "UseCom2") names a port to open; "不使用", empty or missing do not.
bool PedalPortInUse(const QString &useCom);

// One pedal's polling, apart from ports and timers. The pedal is a changeover contact: at rest it
// closes CTS alone, held down DSR alone. It is armed in the state it starts from (rest for the
// press trigger, down for the release trigger) and fires on the other, so one press-and-release
// gives exactly one command, and a pedal held down at start gives none with the press trigger
// until it has been let go once. A status with other lines on as well arms and fires nothing.
class PedalPoller
{
public:
    // One tick; `read` gives the modem status anew for each comparison. True when the command is
    // due; the armed state is cleared then whether the command is allowed or not.
    bool tick(PedalTrigger trigger, const std::function<int()> &read);
    bool armed() const { return m_armed; }

private:
    bool m_armed = false;
};

// The two foot switches of the main window: the capture switch on SPComm1 presses sbCapImg, the
// recording switch on SPComm2 presses sbStartRecord. Each is polled every 20 ms by Timer1 (capture,
// press) or Timer2 (capture, release), Timer4 (recording, press) or Timer5 (recording, release).
// A pedal does nothing while a modal window or a menu is open or `busy` says a command is running;
// its press is used up all the same, so it does not fire later on its own.
class FootSwitches final : public QObject
{
    Q_OBJECT
public:
    FootSwitches(MainVideoArea &area, std::function<bool()> busy, QObject *parent = nullptr);
    ~FootSwitches() override;

    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer4 = nullptr, *Timer5 = nullptr;
    bool FCapSwitchArmed() const { return m_cap.armed(); }
    bool FRecSwitchArmed() const { return m_rec.armed(); }
    serial::ModemStatusPort *SPComm1() const { return m_port1.get(); }
    serial::ModemStatusPort *SPComm2() const { return m_port2.get(); }

    // Makes the ports; replaced by tests before the ports are opened.
    std::function<std::unique_ptr<serial::ModemStatusPort>()> makePort;

    // Arms the timers from the settings when the window is created: a switch not in use polls
    // nothing.
    void PrepareTimers(const QString &useCom, const QString &footSwitch, const QString &useCom2,
                       const QString &footSwitch2);
    // Opens each port in use (the window's first show). A port that cannot be opened is told,
    // naming it; its switch then reads 0 and never fires.
    void OpenPorts(const QString &useCom, const QString &useCom2);
    void OpenCaptureSwitchPort(const QString &port);
    void OpenRecordSwitchPort(const QString &port);
    // Leaving the program.
    void ClosePorts();

public slots:
    void Timer1Timer();
    void Timer2Timer();
    void Timer4Timer();
    void Timer5Timer();

private:
    QTimer *makeTimer(const char *name, void (FootSwitches::*slot)());
    bool openPort(std::unique_ptr<serial::ModemStatusPort> &port, const QString &name);
    bool mayRun() const;
    void pressCapture();
    void pressRecord();

    MainVideoArea &m_area;
    std::function<bool()> m_busy;
    std::unique_ptr<serial::ModemStatusPort> m_port1, m_port2;
    PedalPoller m_cap, m_rec;
};
