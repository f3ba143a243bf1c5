/*
 * Keeps the capture and recording views over one shared video backend, each a Preview made at
 * construction and owned for the object's life. Starting either view first stops the other, so at
 * most one of them is live. Each start turns its arguments into a PreviewSettings and returns that
 * Preview's start result. The rescan and the device check swallow any exception the backend
 * throws.
 */
#include "workstation/acquisition/VideoViews.h"

#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"

VideoViews::VideoViews(video::VideoBackend &backend, QObject *parent)
    : QObject(parent),
      m_backend(backend),
      m_capture(std::make_unique<video::Preview>(backend)),
      m_recording(std::make_unique<video::Preview>(backend))
{
}

VideoViews::~VideoViews() = default;

bool VideoViews::StartCapturePreview(int device, int source, int width, int height, const QString &format)
{
    // Only the other view is stopped here; the capture view itself is handed straight to start
    // with the new settings.
    m_recording->stop();
    video::PreviewSettings s;
    s.device = device;
    s.input = source;
    // Both sides must be positive, otherwise s.size keeps its default: 640 by 0 leaves it unset.
    if (width > 0 && height > 0)
        s.size = QSize(width, height);
    s.format = format;
    // The tint belongs to the view, not to one run of it: a restart keeps it.
    return m_capture->start(s);
}

void VideoViews::StopCapturePreview()
{
    m_capture->stop();
}

bool VideoViews::StartRecordingPreview(const RecordVideoSettings &r, int rotate, bool addTime)
{
    m_capture->stop();
    m_recording->stop();
    // The list is read fresh at each start, so a rescan shows here; a position such as -1 or the
    // list's size fails before anything starts.
    const QList<video::DeviceInfo> devices = m_backend.devices();
    if (r.device < 0 || r.device >= devices.size())
        return false;
    const video::DeviceInfo &d = devices.at(r.device);
    video::PreviewSettings s;
    s.device = r.device;
    s.input = r.source;
    // QList::value gives an empty QSize or format when the stored position lies past the device's
    // lists, instead of failing.
    s.size = d.sizes.value(r.size);
    s.format = d.formats.value(r.format);
    s.standard = r.standard;
    s.brightness = r.brightness;
    s.contrast = r.contrast;
    s.hue = r.hue;
    s.saturation = r.saturation;
    // Any other angle, such as 45 or -90, becomes 0, no turn.
    s.rotation = (rotate == 90 || rotate == 180 || rotate == 270) ? rotate : 0;
    s.timeOverlay = addTime;
    return m_recording->start(s);
}

void VideoViews::StopRecordingPreview()
{
    m_recording->stop();
}

void VideoViews::StopAll()
{
    m_capture->stop();
    m_recording->stop();
}

void VideoViews::RescanDevices()
{
    try {
        m_backend.rescan();
    } catch (...) {
        // A list that cannot be read stays as it was; the start then reports the device.
    }
}

bool VideoViews::HasVideoDevice()
{
    try {
        return !m_backend.devices().isEmpty();
    } catch (...) {
        return false;
    }
}
