/*
 * Plays WAV bytes held in memory through a GStreamer pipeline fed by an application source, and
 * builds the shutter click as such bytes. play() pushes the whole sound as one buffer and marks
 * end of stream. It then starts the pipeline and keeps it in Impl until the next play() or the
 * player's end. shutterSoundWav() makes unsigned 8-bit mono samples and puts a 44-byte RIFF header
 * in front of them.
 */
#include "platform/video/SoundPlayer.h"

#include "platform/video/GstOwners.h"

#include <gst/app/gstappsrc.h>

#include <QLoggingCategory>
#include <QtEndian>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

struct SoundPlayer::Impl
{
    gst::PipelinePtr pipeline;
};

SoundPlayer::SoundPlayer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::play(const QByteArray &wav)
{
    // Dropped first, so a new sound replaces the old one even when this call then fails.
    d->pipeline.reset();
    if (wav.isEmpty() || !gst::ensureInitialised())
        return false;
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(
        "appsrc name=src ! wavparse ! audioconvert ! audioresample ! autoaudiosink", &raw));
    gst::ErrorPtr err(raw);
    if (!pipeline || err) {
        qCWarning(lcVideo) << "sound pipeline failed:" << (err ? err->message : "");
        return false;
    }
    gst::ElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
    GstBuffer *buffer = gst_buffer_new_memdup(wav.constData(), gsize(wav.size()));
    gst_app_src_push_buffer(GST_APP_SRC(src.get()), buffer); // takes the buffer
    gst_app_src_end_of_stream(GST_APP_SRC(src.get()));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCInfo(lcVideo) << "no sound output";
        return false;
    }
    // Kept until the next sound or the player's end; a finished pipeline idles at its end.
    d->pipeline = std::move(pipeline);
    return true;
}

QByteArray shutterSoundWav()
{
    // A short mechanical click: two decaying noise bursts (shutter opening and closing).
    constexpr int rate = 11025;
    constexpr int samples = 4616;
    QByteArray pcm(samples, char(128));
    quint32 seed = 0x2545f491u;
    for (int i = 0; i < samples; ++i) {
        // A multiply-and-add step on the 32-bit seed, wrapping modulo 2^32; its top byte, shifted
        // to -128..127 and divided by 128, gives noise in [-1, 1).
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int(seed >> 24) - 128) / 128.0;
        const double t = double(i) / rate;
        const double first = std::exp(-t * 90.0);
        // The second burst starts halfway, at sample 2309 (t about 0.209 s), and decays faster; by
        // then the first is down to exp(-18.8), nearly silent.
        const double second = i > samples / 2 ? std::exp(-(t - double(samples / 2) / rate) * 120.0) * 0.7 : 0.0;
        const double v = noise * (first + second) * 110.0;
        // 8-bit PCM is unsigned with silence at 128, so the sample is offset and clamped into
        // 0..255.
        pcm[i] = char(std::lround(std::clamp(128.0 + v, 0.0, 255.0)));
    }
    QByteArray wav;
    auto put32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto put16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // header and the samples, 36 + 4616 = 4652.
    put32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);    // PCM
    put16(1);    // mono
    put32(rate);
    put32(rate); // bytes per second
    put16(1);    // block align
    put16(8);    // bits per sample
    wav.append("data");
    put32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace video
