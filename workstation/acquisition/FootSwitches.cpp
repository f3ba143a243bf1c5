/*
 * Turns two serial foot pedals, read through modem status lines, into clicks on the main video
 * area's capture and record buttons. The settings decide which ports are opened and whether each
 * pedal acts on press or on release. PrepareTimers starts one 20 ms timer per pedal in use, and
 * that timer's slot feeds the port's status through the pedal's PedalPoller. When a poll fires,
 * the button is clicked only if mayRun allows it and the button is usable, with a CommandRunning
 * guard held for the length of the click.
 */
#include "workstation/acquisition/FootSwitches.h"

#include "common/Helpers.h"
#include "platform/serial/ModemStatusPort.h"
#include "platform/ui/RadioGroup.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/VideoRules.h"
#include "common/Guarded.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>

namespace {

// The whole status word is compared with these, so a status with any other line set as well
// matches neither.
constexpr int PedalAtRest = serial::StatusCts;
constexpr int PedalDown = serial::StatusDsr;
constexpr int PollMs = 20;

} // namespace

PedalTrigger PedalTriggerFromSetting(const QString &value)
{
    const QString v = value.trimmed();
    // Surrounding spaces are ignored: " 0 " presses and " 1 " releases.
    return v.isEmpty() || v == QLatin1String("0") ? PedalTrigger::Press : PedalTrigger::Release;
}

bool PedalPortInUse(const QString &useCom)
{
    const QString v = useCom.trimmed();
    return !v.isEmpty() && v != QStringLiteral("不使用");
}

bool PedalPoller::tick(PedalTrigger trigger, const std::function<int()> &read)
{
    // The trigger only swaps which state arms and which fires.
    const int arming = trigger == PedalTrigger::Press ? PedalAtRest : PedalDown;
    const int firing = trigger == PedalTrigger::Press ? PedalDown : PedalAtRest;
    // While the pedal stays in the arming state, every tick re-arms it and reports nothing.
    if (read() == arming) {
        m_armed = true;
        return false;
    }
    // The status is read a second time here, so the arming and firing checks may see different
    // readings within one tick.
    if (m_armed && read() == firing) {
        m_armed = false;
        return true;
    }
    return false;
}

FootSwitches::FootSwitches(MainVideoArea &area, std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_area(area), m_busy(std::move(busy))
{
    setObjectName(QStringLiteral("FootSwitches"));
    // The default factory; the port is only created when a port is first opened.
    makePort = [] { return serial::createSerialModemStatusPort(); };
    Timer1 = makeTimer("Timer1", &FootSwitches::Timer1Timer);
    Timer2 = makeTimer("Timer2", &FootSwitches::Timer2Timer);
    Timer4 = makeTimer("Timer4", &FootSwitches::Timer4Timer);
    Timer5 = makeTimer("Timer5", &FootSwitches::Timer5Timer);
}

FootSwitches::~FootSwitches() = default;

QTimer *FootSwitches::makeTimer(const char *name, void (FootSwitches::*slot)())
{
    auto *t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    // The timers are not started here; PrepareTimers decides which ones run.
    t->setInterval(PollMs);
    connect(t, &QTimer::timeout, this, slot);
    return t;
}

void FootSwitches::PrepareTimers(const QString &useCom, const QString &footSwitch,
                                 const QString &useCom2, const QString &footSwitch2)
{
    auto arm = [](bool used, PedalTrigger trigger, QTimer *onPress, QTimer *onRelease) {
        // Both timers are stopped first, so a changed trigger never leaves two timers feeding the
        // same poller.
        onPress->stop();
        onRelease->stop();
        if (used)
            (trigger == PedalTrigger::Press ? onPress : onRelease)->start();
    };
    arm(PedalPortInUse(useCom), PedalTriggerFromSetting(footSwitch), Timer1, Timer2);
    arm(PedalPortInUse(useCom2), PedalTriggerFromSetting(footSwitch2), Timer4, Timer5);
}

void FootSwitches::OpenPorts(const QString &useCom, const QString &useCom2)
{
    if (PedalPortInUse(useCom))
        OpenCaptureSwitchPort(useCom.trimmed());
    if (PedalPortInUse(useCom2))
        OpenRecordSwitchPort(useCom2.trimmed());
}

bool FootSwitches::openPort(std::unique_ptr<serial::ModemStatusPort> &port, const QString &name)
{
    // An existing port is closed and reopened under the new name; otherwise one is made, and a
    // factory that returns null makes the open count as failed.
    if (port)
        port->close();
    else
        port = makePort();
    // An empty name falls back to COM1.
    return port && port->open(name.isEmpty() ? QStringLiteral("COM1") : name);
}

void FootSwitches::OpenCaptureSwitchPort(const QString &port)
{
    if (!openPort(m_port1, port))
        ShowInfo(QStringLiteral("错误，无法开启 ") + port
                 + QStringLiteral(" 下的脚踏板用于采集图片！\r\r请选择其它的COM口。"));
}

void FootSwitches::OpenRecordSwitchPort(const QString &port)
{
    if (!openPort(m_port2, port))
        ShowInfo(QStringLiteral("错误，无法开启 ") + port
                 + QStringLiteral(" 下的脚踏板用于录像！\r\r请选择其它的COM口。"));
}

void FootSwitches::ClosePorts()
{
    // The ports are closed but kept, so a later OpenPorts reuses them.
    for (auto *port : {m_port1.get(), m_port2.get()})
        if (port)
            port->close();
}

bool FootSwitches::mayRun() const
{
    // Checks the open modal window, the open popup, RunningCommands and, when it was given, the
    // busy callback.
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget()
           && !RunningCommands() && !(m_busy && m_busy());
}

namespace {

std::function<int()> statusOf(const std::unique_ptr<serial::ModemStatusPort> &port)
{
    // The lambda captures a reference to the member, so a port made or reopened later is read
    // without rebuilding the lambda.
    return [&port] { return port ? port->modemStatus() : 0; };
}

} // namespace

void FootSwitches::Timer1Timer()
{
    // Timer1 and Timer2 share m_cap, and PrepareTimers runs only one of them.
    if (m_cap.tick(PedalTrigger::Press, statusOf(m_port1)))
        pressCapture();
}

void FootSwitches::Timer2Timer()
{
    if (m_cap.tick(PedalTrigger::Release, statusOf(m_port1)))
        pressCapture();
}

void FootSwitches::Timer4Timer()
{
    if (m_rec.tick(PedalTrigger::Press, statusOf(m_port2)))
        pressRecord();
}

void FootSwitches::Timer5Timer()
{
    if (m_rec.tick(PedalTrigger::Release, statusOf(m_port2)))
        pressRecord();
}

void FootSwitches::pressCapture()
{
    // By now the poller has already disarmed, so a press refused here is lost, not delayed.
    if (!mayRun() || m_area.sbCapImg->isHidden())
        return;
    // The command counts as running while it works, so the other pedal waits for it.
    CommandRunning running;
    // The click runs the button's slot before returning, while the guard is still held.
    m_area.sbCapImg->click();
}

void FootSwitches::pressRecord()
{
    // The record pedal acts only while the recording view is selected and the start button is
    // enabled.
    if (!mayRun() || m_area.rgVideoSwitch->itemIndex() != VideoRecord
        || !m_area.sbStartRecord->isEnabled())
        return;
    CommandRunning running;
    m_area.sbStartRecord->click();
}
