#pragma once

#include "workstation/acquisition/VideoSettings.h"

#include <QObject>

#include <memory>

namespace video {
class Preview;
class VideoBackend;
} // namespace video

// The two live views of video devices: the capture view (stills, live tint) and the recording
// view. They are never live together: starting one stops the other. The main window connects
// each view's frameReady to its video widget.
class VideoViews : public QObject
{
    Q_OBJECT
public:
    explicit VideoViews(video::VideoBackend &backend, QObject *parent = nullptr);
    ~VideoViews() override;

    video::Preview &captureView() { return *m_capture; }
    // Where the views' devices and their lists come from.
    video::VideoBackend &backend() { return m_backend; }
    video::Preview &recordingView() { return *m_recording; }

    // (Re)starts the capture view. A width or height of 0, or a size the device does not offer,
    // opens the device at its default size; a source beyond the device's inputs keeps its input.
    // False when the device is missing or cannot start (the caller shows nothing: the view stays
    // black).
    bool StartCapturePreview(int device, int source, int width, int height, const QString &format);
    void StopCapturePreview();
    // (Re)starts the recording view from its settings (positions in the device's lists), turned
    // counter-clockwise by `rotate` degrees, with the time overlay when `addTime`.
    bool StartRecordingPreview(const RecordVideoSettings &settings, int rotate, bool addTime);
    void StopRecordingPreview();
    void StopAll();

    // At least one video device; false on any failure.
    bool HasVideoDevice();
    // Reads the machine's device list again (a camera plugged in after the start).
    void RescanDevices();

private:
    video::VideoBackend &m_backend;
    std::unique_ptr<video::Preview> m_capture;
    std::unique_ptr<video::Preview> m_recording;
};
