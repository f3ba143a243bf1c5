#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace serial {

// The modem-status word as the pedals report it: one bit per input line. The outputs DTR and
// RTS, which power the pedal, never appear in it.
enum ModemStatusBit : int {
    StatusCts = 0x10,
    StatusDsr = 0x20,
    StatusRing = 0x40,
    StatusCarrier = 0x80,
};

// A serial port used only for its modem lines: opened with DTR and RTS raised, no data sent.
// Whatever arrives on its data line is dropped as it comes: a pedal sends none, and a device
// that talks (or noise on a loose cable) must not fill the memory.
class ModemStatusPort
{
public:
    virtual ~ModemStatusPort() = default;
    // Opens the named port (see SystemPortPath); false with errorString() set when it cannot.
    virtual bool open(const QString &name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The input lines as ModemStatusBit values; 0 when the port is not open or the lines cannot
    // be read.
    virtual int modemStatus() = 0;
    virtual QString errorString() const = 0;
    // Received bytes the port holds and has not dropped yet; a few kilobytes at most.
    virtual qint64 receivedBytesHeld() const { return 0; }
};

// A port of the machine through QSerialPort: 9600 baud, 8 data bits, no parity, one stop bit, no
// flow control (hardware flow control would take RTS away from the pedal).
std::unique_ptr<ModemStatusPort> createSerialModemStatusPort();

// The device behind a port name as the settings store it: "COM1".."COM12" are the first twelve
// on-board ports /dev/ttyS0../dev/ttyS11; a "/dev/..." path is taken as it stands; a plain name
// is a device under /dev ("ttyUSB0"). Anything else (a path elsewhere, "..") gives "", which no
// port opens.
QString SystemPortPath(const QString &name);

// What a port setting offers: "COM1".."COM12", then the machine's other serial devices by path.
QStringList OfferedPortNames();

// The kernel call that reads (TIOCMGET) and raises (TIOCMBIS) a tty's modem lines. A pseudo-
// terminal has no modem lines, so a test puts a scripted modem in its place; an empty call puts
// ioctl back. Returns what the call returns (-1 on failure).
using ModemLineCall = std::function<int(int fd, unsigned long request, int *bits)>;
void SetModemLineCall(ModemLineCall call);

} // namespace serial
