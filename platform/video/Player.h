#pragma once

#include <QImage>
#include <QObject>

#include <memory>

namespace video {

// Plays a video file's pictures to the user-interface thread (no sound), forward or back at a
// chosen speed. Like the live views it hands on only the newest frame.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    // Opens the file and starts playing it at normal speed; false when it cannot be played (the
    // reason in lastError()).
    bool open(const QString &path);
    QString lastError() const;
    void stop();
    void play();
    void pause();
    // Speed and direction: 1 normal, 2/4/8 fast forward, -2/-4/-8 fast back. False when refused
    // (nothing open, or the file cannot be played that way).
    bool setRate(double rate);
    // Moves to a moment (clamped to the file); false when refused.
    bool seek(qint64 ms);

    bool isOpen() const;
    bool isPaused() const;
    double rate() const;
    QString fileName() const;
    qint64 positionMs() const;
    qint64 durationMs() const;
    // Frames shown since open().
    quint64 framesShown() const;

signals:
    void frameReady(const QImage &frame);
    // The end (or, backwards, the start) was reached.
    void finished();
    // The file stopped playing on an error (a file damaged further on than its start).
    void failed(const QString &message);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace video
