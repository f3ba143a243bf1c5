/*
 * Builds the test backend's device lists and the videotestsrc and audiotestsrc pipeline texts for
 * them. rescan() rebuilds both lists from the counts and the plain-camera switch set beforehand.
 * The description methods check positions against those lists, so a changed count shows only after
 * a rescan.
 */
#include "platform/video/GstOwners.h"
#include "platform/video/VideoBackend.h"

namespace video {

TestVideoBackend::TestVideoBackend(int deviceCount) : m_plugged(deviceCount)
{
    rescan();
    // The constructor's own scan is not counted: rescans() reports only later ones.
    m_rescans = 0;
}

void TestVideoBackend::rescan()
{
    ++m_rescans;
    m_devices.clear();
    for (int i = 0; i < m_plugged; ++i) {
        DeviceInfo d;
        d.name = QStringLiteral("测试图像 %1").arg(i + 1);
        d.path = QStringLiteral("test:%1").arg(i);
        if (!m_plain) {
            d.inputs = {QStringLiteral("Composite"), QStringLiteral("S-Video")};
            d.standards = {QStringLiteral("PAL"), QStringLiteral("NTSC")};
        }
        d.formats = {QStringLiteral("YUYV"), QStringLiteral("MJPG")};
        d.sizes = {{320, 240}, {352, 288}, {640, 480}, {768, 576}, {1280, 720}, {1920, 1080}};
        m_devices.append(d);
    }
    m_audio.clear();
    for (int i = 0; i < m_audioPlugged; ++i)
        m_audio.append({QStringLiteral("测试声音 %1").arg(i + 1), {QStringLiteral("Line In"), QStringLiteral("Microphone")}});
}

QString TestVideoBackend::audioSourceDescription(int device, int input)
{
    if (device < 0 || device >= m_audio.size())
        return {};
    // A tone per device and input, so a recording's sound says where it came from.
    const int frequency = 440 * (device + 1) + (input > 0 ? 110 * input : 0);
    return QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1").arg(frequency);
}

QList<unsigned> TestVideoBackend::colours()
{
    return {0xdc641eu, 0x1e64dcu, 0x808080u, 0x20c040u};
}

QString TestVideoBackend::sourceDescription(const PreviewSettings &s)
{
    if (s.device < 0 || s.device >= m_devices.size())
        return {};
    // Colours repeat every four devices; full alpha is added to the 0xRRGGBB value and arg()
    // writes it in decimal, so device 0 gives 0xffdc641e as a decimal number.
    const unsigned rgb = colours().value(s.device % colours().size());
    const QSize size = s.size.isEmpty() ? defaultSize() : s.size;
    const QString failure = m_failAfter > 0 ? QStringLiteral(" ! identity error-after=%1").arg(m_failAfter)
                                            : QString();
    return QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=%1 ! "
                          "video/x-raw,format=BGRA,width=%2,height=%3,framerate=%4/1%5")
        .arg(0xff000000u | rgb)
        .arg(size.width())
        .arg(size.height())
        .arg(m_fps)
        .arg(failure);
}

} // namespace video
