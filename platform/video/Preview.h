#pragma once

#include "platform/video/VideoTypes.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace video {

class VideoBackend;

// One live picture: a GStreamer pipeline from a device of a backend to the user-interface thread.
// Frames arrive on the pipeline's thread; only the newest waits for the user-interface thread
// (older ones are replaced, never queued), and nothing here waits on the pipeline except stop(),
// which ends the pipeline's threads.
class Preview : public QObject
{
    Q_OBJECT
public:
    explicit Preview(VideoBackend &backend, QObject *parent = nullptr);
    ~Preview() override;

    // (Re)starts with the settings; false when the device does not exist or the pipeline cannot
    // be built (the reason in lastError()). Failures while running end in failed().
    bool start(const PreviewSettings &settings);
    void stop();
    bool isRunning() const;
    PreviewSettings settings() const;
    QString lastError() const;

    // Changes of the running picture (kept for the next start as well).
    void setPictureAdjustments(int brightness, int contrast, int hue, int saturation);
    void setRotation(int counterClockwiseDegrees);
    void setTimeOverlay(bool on);

    // Display offsets added to every frame shown (-255..255 each, clamped 0..255 per channel);
    // the grabbed frame does not carry them.
    void setChannelOffsets(int red, int green, int blue);
    int redOffset() const;
    int greenOffset() const;
    int blueOffset() const;

    // Called on the pipeline's thread with every frame (as grabFrame() gives it), until replaced
    // by another tap or an empty one; setting it waits for a call in progress.
    void setFrameTap(std::function<void(const QImage &)> tap);

    // The newest frame the pipeline delivered (after adjustments, rotation and overlay, without
    // display offsets); null before the first frame.
    QImage grabFrame() const;

    // Counters: frames from the pipeline, and frames replaced before the user-interface thread
    // took them.
    quint64 framesReceived() const;
    quint64 framesReplaced() const;
    // Whole-frame pixel copies made on the way from the pipeline's buffer to frameReady (out of
    // the buffer, and the tinted copy while a display offset is set).
    quint64 frameCopies() const;

signals:
    // The newest frame with the display offsets, on the user-interface thread.
    void frameReady(const QImage &frame);
    void failed(const QString &message);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace video
