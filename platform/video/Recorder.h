#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace video {

// How a recording is stored: raw pictures, MJPEG while recording, or raw pictures turned into
// MJPEG once the recording has ended.
enum class Compression { None, OnTheFly, AfterRecording };

// Writes the frames handed to it into an AVI file at a constant frame rate (frames are repeated or
// left out to keep the file's time equal to the time recorded). A recording is always finished
// with end-of-stream, so the file has its index and sizes: by stop() and by the destructor.
class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Starts writing `path` (replaced when it exists) with frames of `size` at `fps`; false with
    // the reason in lastError() when the file or the pipeline cannot be made.
    bool start(const QString &path, QSize size, int fps, Compression compression);
    // Any thread. A frame of another size is scaled to the recording's size. `ptsNs` is the
    // frame's time from the start in nanoseconds; -1 takes the recorder's own clock (which stands
    // still while paused). Ignored when not recording or paused.
    void pushFrame(const QImage &frame, qint64 ptsNs = -1);
    // While paused no frame is written and the recorded time stands still.
    void setPaused(bool paused);
    bool isPaused() const;
    bool isRecording() const;
    // Ends the file with end-of-stream and waits until it is written (and, for AfterRecording,
    // compressed); false when the file could not be finished (the reason in lastError()).
    bool stop();

    QString fileName() const;
    QString lastError() const;
    // Seconds recorded so far (pauses left out).
    qint64 recordedMs() const;
    quint64 framesPushed() const;
    // Pictures that reached the file, and those the constant rate left out.
    quint64 framesWritten() const;
    quint64 framesDropped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// True when the file is an AVI whose writer never finished it (its sizes were never filled in,
// as after a crash or a power cut).
bool AviIsUnfinished(const QString &path);
// Rewrites an unfinished AVI with its index and sizes, keeping every whole frame written; the
// file is replaced only when the rewrite succeeds. False, with the reason, otherwise.
bool RepairAvi(const QString &path, QString *error = nullptr);
// The length of a media file in milliseconds as a player reads it; -1 when it cannot be read.
qint64 MediaDurationMs(const QString &path);

} // namespace video
