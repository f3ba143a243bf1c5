/*
 * Puts ModemStatusPort on QSerialPort for a pedal that reads only modem lines. open() turns a
 * settings name into a device path with SystemPortPath, sets 9600 8N1 with no flow control, then
 * raises DTR and RTS. modemStatus() reads the lines and maps them to ModemStatusBit values. Both
 * line calls go through lineCall(), which SetModemLineCall replaces for every port; when it is
 * empty, ioctl is called.
 */
#include "platform/serial/ModemStatusPort.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

Q_LOGGING_CATEGORY(lcSerial, "tarnix.serial", QtWarningMsg)

namespace serial {

namespace {

// A function-local static, so one call is shared by every port, including ports already open.
ModemLineCall &lineCall()
{
    static ModemLineCall call;
    return call;
}

int callLines(int fd, unsigned long request, int *bits)
{
    // An empty std::function tests false, so the kernel's ioctl is used.
    if (const ModemLineCall &call = lineCall())
        return call(fd, request, bits);
    return ::ioctl(fd, request, bits);
}

// What the port reads at a time from its data line before dropping it.
constexpr qint64 ReceiveChunk = 4096;

class SerialModemStatusPort final : public ModemStatusPort
{
public:
    SerialModemStatusPort()
    {
        // Received data is read as it comes, a chunk at a time, and dropped: nothing of it is
        // kept. (Reading it at all keeps the system's buffer of the line from filling too.)
        m_port.setReadBufferSize(ReceiveChunk);
        // Data read here is dropped at once, so the read buffer never holds more than what arrived
        // since the last readyRead.
        QObject::connect(&m_port, &QSerialPort::readyRead, [this] { m_port.readAll(); });
    }

    bool open(const QString &name) override
    {
        // Reopening first releases the previous device, and the cleared error means errorString()
        // describes this attempt only.
        close();
        m_error.clear();
        // A refused name gives "", so the open below fails and its error is reported.
        m_port.setPortName(SystemPortPath(name));
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_error = m_port.errorString();
            qCWarning(lcSerial) << "port" << name << "not opened:" << m_error;
            return false;
        }
        // The && chain stops at the first setting that fails, so errorString() tells about that
        // step.
        const bool configured = m_port.setBaudRate(QSerialPort::Baud9600)
                                && m_port.setDataBits(QSerialPort::Data8)
                                && m_port.setParity(QSerialPort::NoParity)
                                && m_port.setStopBits(QSerialPort::OneStop)
                                && m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!configured) {
            m_error = m_port.errorString();
            qCWarning(lcSerial) << "port" << name << "not configured:" << m_error;
            m_port.close();
            return false;
        }
        // The pedal draws its power from DTR and RTS: a port that cannot raise them cannot
        // serve one.
        int power = TIOCM_DTR | TIOCM_RTS;
        // On failure the port is closed as well, so isOpen() is false whenever open() returned
        // false.
        if (callLines(int(m_port.handle()), TIOCMBIS, &power) < 0) {
            m_error = QStringLiteral("DTR/RTS: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            qCWarning(lcSerial) << "port" << name << "cannot raise DTR and RTS:" << m_error;
            m_port.close();
            return false;
        }
        return true;
    }

    void close() override
    {
        if (m_port.isOpen())
            m_port.close();
    }

    bool isOpen() const override { return m_port.isOpen(); }

    int modemStatus() override
    {
        if (!m_port.isOpen())
            return 0;
        int lines = 0;
        // A failed read reports 0, the same as all input lines low.
        if (callLines(int(m_port.handle()), TIOCMGET, &lines) < 0)
            return 0;
        // For example, CTS and carrier high give 0x10 | 0x80 = 0x90.
        int status = 0;
        if (lines & TIOCM_CTS)
            status |= StatusCts;
        if (lines & TIOCM_DSR)
            status |= StatusDsr;
        if (lines & TIOCM_RNG)
            status |= StatusRing;
        if (lines & TIOCM_CAR)
            status |= StatusCarrier;
        return status;
    }

    QString errorString() const override { return m_error; }

    qint64 receivedBytesHeld() const override { return m_port.bytesAvailable(); }

private:
    QSerialPort m_port;
    QString m_error;
};

} // namespace

std::unique_ptr<ModemStatusPort> createSerialModemStatusPort()
{
    return std::make_unique<SerialModemStatusPort>();
}

QString SystemPortPath(const QString &name)
{
    // Only COM1..COM12 match: "COM13" falls through to the plain-name case and becomes
    // "/dev/COM13".
    static const QRegularExpression com(QStringLiteral("^COM([1-9]|1[0-2])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString n = name.trimmed();
    // For example, "com3" captures "3" and maps to /dev/ttyS2.
    if (const QRegularExpressionMatch m = com.match(n); m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    // A stored path names a device, nothing else: no way out of /dev.
    if (n.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};
    // This test comes after the ".." check, so "/dev/../etc" has already been refused.
    if (n.startsWith(QStringLiteral("/dev/")))
        return n;
    // For example, "tmp/x" has a slash but no /dev/ prefix, so it gives "".
    if (n.isEmpty() || n.contains(QLatin1Char('/')))
        return {};
    return QStringLiteral("/dev/") + n;
}

QStringList OfferedPortNames()
{
    QStringList names;
    QStringList covered;
    for (int i = 1; i <= 12; ++i) {
        names << QStringLiteral("COM%1").arg(i);
        // Keeps the twelve mapped paths, so a device under /dev/ttyS0../dev/ttyS11 appears only as
        // its COM name.
        covered << SystemPortPath(names.last());
    }
    QStringList others;
    // A location listed twice by the system is offered once.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!covered.contains(info.systemLocation()) && !others.contains(info.systemLocation()))
            others << info.systemLocation();
    others.sort();
    return names + others;
}

void SetModemLineCall(ModemLineCall call)
{
    lineCall() = std::move(call);
}

} // namespace serial
