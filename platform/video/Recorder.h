#pragma once

#include "platform/video/AviFiles.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace video {

class CompressionQueue;

// How a recording is stored: raw pictures, compressed while recording, or raw pictures compressed
// once the recording has ended.
enum class Compression { None, OnTheFly, AfterRecording };

// What goes into a recording besides the pictures.
struct RecordingOptions
{
    Compression compression = Compression::OnTheFly;
    // The video encoder's element name (VideoCompressors()); empty or unknown: MJPEG.
    QString encoder;
    // Pipeline text of a live sound source (VideoBackend::audioSourceDescription); empty: no sound.
    QString audioSource;
    // A line drawn into every recorded picture, 20 pixels from the left and 5 from the top, with
    // "%1" replaced by the whole seconds recorded up to that picture (pauses left out); empty:
    // none. The text is drawn on the pipeline's own thread by its overlay element.
    QString elapsedText;
    // The overlay's font as family list and size, "Family A,Family B 11" (points).
    QString elapsedFont = QStringLiteral("Noto Serif CJK SC,Noto Sans CJK SC 11");
    // AfterRecording: the finished raw file is compressed there, so that stop() returns at once;
    // without a queue stop() compresses it before it returns.
    CompressionQueue *compressLater = nullptr;
};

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
    // As above, with sound from `options.audioSource` written into the same file (PCM, in step
    // with the pictures: both are timed by the pipeline's clock, and pauses leave out both). A
    // sound source that cannot be opened does not stop the recording: it is made without sound
    // and hasAudio() says so.
    bool start(const QString &path, QSize size, int fps, const RecordingOptions &options);
    // The running or last recording has a sound stream.
    bool hasAudio() const;
    // Any thread. A frame of another size is scaled to the recording's size. `ptsNs` is the
    // frame's time from the start in nanoseconds; -1 takes the recorder's own clock (which stands
    // still while paused). Ignored when not recording or paused.
    void pushFrame(const QImage &frame, qint64 ptsNs = -1);
    // While paused no frame is written and the recorded time stands still.
    void setPaused(bool paused);
    bool isPaused() const;
    bool isRecording() const;
    // Ends the file with end-of-stream and waits until it is written (and, for AfterRecording
    // without a queue, compressed); false when the file could not be finished (the reason in
    // lastError()).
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
    bool startPipeline(const QString &path, QSize size, int fps, const RecordingOptions &options,
                       const QString &audioSource);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace video
