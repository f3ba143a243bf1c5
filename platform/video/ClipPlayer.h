#pragma once

#include <QImage>
#include <QObject>

#include <memory>

namespace video {

// Plays one video file (with its sound) through a GStreamer playbin whose pictures come to the
// user-interface thread, newest only. Playing starts as soon as a file is opened. The position
// is polled while playing and reported with the duration, both in milliseconds.
class ClipPlayer : public QObject
{
    Q_OBJECT
public:
    explicit ClipPlayer(QObject *parent = nullptr);
    ~ClipPlayer() override;

    // Opens and starts the file; false when it cannot be started (reason in lastError()).
    // Errors while playing end in failed().
    bool open(const QString &path);
    void stop();
    bool isOpen() const;
    QString fileName() const;
    QString lastError() const;

    qint64 positionMs() const;
    qint64 durationMs() const;
    void seek(qint64 ms);

    // A pipeline description for the sound ("" = the system's default output); tests use
    // "fakesink".
    void setAudioSink(const QString &description);

signals:
    void frameReady(const QImage &frame);
    void positionChanged(qint64 positionMs, qint64 durationMs);
    void finished();
    void failed(const QString &message);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace video
