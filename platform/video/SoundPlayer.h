#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

namespace video {

// Plays a short WAV from memory without waiting for it; a new play() replaces a sound still
// playing. Failures (no audio device) are logged and otherwise ignored.
class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);
    ~SoundPlayer() override;
    bool play(const QByteArray &wav);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The shutter click of stills: PCM, mono, 8 bits, 11,025 Hz.
QByteArray shutterSoundWav();

} // namespace video
