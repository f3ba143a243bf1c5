#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace video {

// The video encoders of this machine whose output an AVI file can hold, by element name, sorted
// (settings store positions and the name, so the order must not change between runs).
QStringList VideoCompressors();
// The encoder to build for a stored compressor name: the name when it is one of
// VideoCompressors(), else the MJPEG encoder that every installation has.
QString EncoderFor(const QString &storedName);

// The one setting of an encoder that decides size against quality (its quality, bit rate or
// quantiser), as the compressor's settings dialog offers it.
struct EncoderSetting
{
    QString property;
    qint64 minimum = 0;
    qint64 maximum = 0;
    qint64 value = 0; // the stored value, else the element's default
    bool stored = false; // `value` is this computer's stored one
};

// nullopt when the encoder does not exist or has none of those settings.
std::optional<EncoderSetting> EncoderMainSetting(const QString &encoder);
// Kept for this computer (as device settings are) and used by every following recording.
void StoreEncoderSetting(const QString &encoder, const QString &property, qint64 value);
// The pipeline text of the encoder with its stored setting.
QString EncoderDescription(const QString &encoder);
// The pipeline text a recording compresses with for a stored compressor name: EncoderFor() with
// its stored setting; MJPEG without one keeps the quality recordings always had.
QString RecordingEncoderText(const QString &storedName);

} // namespace video
