#pragma once

#include "platform/video/VideoTypes.h"

#include <memory>

namespace video {

// Where live pictures come from: the machine's V4L2 devices, or test patterns.
class VideoBackend
{
public:
    virtual ~VideoBackend() = default;
    // The devices in a stable order (by device path). Scanned on first use; rescan() reads again.
    virtual QList<DeviceInfo> devices() = 0;
    virtual void rescan() {}
    // The pipeline text of the source for `s`, up to raw video with the size constraint applied;
    // empty when the device does not exist. May set the device's input and standard.
    virtual QString sourceDescription(const PreviewSettings &s) = 0;

    // The sound input devices, in a stable order; read at the first call and again after rescan().
    virtual QList<AudioDeviceInfo> audioDevices() { return {}; }
    // The pipeline text of sound device `device` (raw audio, live); empty when there is no such
    // device. `input` is a position in the device's inputs, out of range: the device's own.
    virtual QString audioSourceDescription(int device, int input)
    {
        Q_UNUSED(device);
        Q_UNUSED(input);
        return {};
    }
};

// The machine's video devices (V4L2 through GStreamer's device monitor).
std::unique_ptr<VideoBackend> createV4l2Backend();

// Test devices built on videotestsrc: device i shows one solid colour, colours().value(i), at
// any size asked for (default 640 × 480), so tests know every pixel.
class TestVideoBackend final : public VideoBackend
{
public:
    explicit TestVideoBackend(int deviceCount = 2);
    QList<DeviceInfo> devices() override { return m_devices; }
    // Lists the devices plugged in now (setPluggedDevices).
    void rescan() override;
    QString sourceDescription(const PreviewSettings &s) override;
    // audiotestsrc devices, one tone each; a recording with sound from them has a sound stream.
    QList<AudioDeviceInfo> audioDevices() override { return m_audio; }
    QString audioSourceDescription(int device, int input) override;

    // Cameras without inputs and standards (as most USB cameras) from the next rescan on.
    void setPlainCameras(bool plain) { m_plain = plain; }
    // The number of sound devices that the next rescan finds (default 1).
    void setAudioDevices(int count) { m_audioPlugged = count; }

    // The number of devices that the next rescan finds, as when a camera is plugged in or out
    // while the program runs; the list itself changes only at the rescan.
    void setPluggedDevices(int count) { m_plugged = count; }
    int rescans() const { return m_rescans; }
    // Every device started from now on fails after this many frames, as a camera that is
    // unplugged or stops; 0 never.
    void setFailAfterFrames(int frames) { m_failAfter = frames; }

    static QList<unsigned> colours();   // 0xRRGGBB per device
    static QSize defaultSize() { return {640, 480}; }
    // Frames per second of the test devices (default 30).
    void setFrameRate(int fps) { m_fps = fps; }

private:
    QList<DeviceInfo> m_devices;
    QList<AudioDeviceInfo> m_audio;
    bool m_plain = false;
    int m_audioPlugged = 1;
    int m_fps = 30;
    int m_plugged = 0;
    int m_rescans = 0;
    int m_failAfter = 0;
};

} // namespace video
