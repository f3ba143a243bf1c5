#include "platform/video/Recorder.h"

#include "platform/system/Files.h"
#include "platform/video/CompressionQueue.h"
#include "platform/video/Encoders.h"
#include "platform/video/GstFrames.h"
#include "platform/video/GstOverlay.h"
#include "platform/video/GstOwners.h"
#include "platform/video/GstWait.h"

#include <gst/app/gstappsrc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

// The recording's end-of-stream waits for whatever the writer still holds, however long a slow
// disk takes; it gives up only on a writer that has stopped moving.
QString waitForWriter(GstElement *pipeline, const gst::Activity &written)
{
    return gst::waitForEnd(pipeline, written, RewriteControl{});
}

} // namespace

struct Recorder::Impl
{
    gst::PipelinePtr pipeline;
    GstElement *src = nullptr;      // owned by the pipeline
    GstElement *audioSrc = nullptr; // owned by the pipeline; null without sound
    GstClock *pipelineClock = nullptr; // with sound: pictures are timed by the pipeline's clock
    GstClockTime baseTime = 0;
    QString path;
    QString lastError;
    Compression compression = Compression::OnTheFly;
    QString encoder;
    CompressionQueue *compressLater = nullptr;
    QSize size;
    std::atomic<bool> paused{false};
    std::atomic<bool> audio{false};
    std::atomic<qint64> audioShiftNs{0}; // time paused so far, taken out of the sound's times
    std::atomic<quint64> pushed{0}, written{0}, dropped{0};
    gst::Activity toFile; // what reaches the file writer

    mutable QMutex mutex; // guards the clock and the last time stamp
    QElapsedTimer clock;
    qint64 pausedNs = 0;
    qint64 pausedAt = -1;
    qint64 lastPts = -1;

    ~Impl()
    {
        if (pipelineClock)
            gst_object_unref(pipelineClock);
    }

    qint64 rawNs() const
    {
        if (pipelineClock)
            return qint64(gst_clock_get_time(pipelineClock) - baseTime);
        return clock.nsecsElapsed();
    }

    qint64 nowNs() const
    {
        const qint64 now = rawNs();
        return now - pausedNs - (pausedAt >= 0 ? now - pausedAt : 0);
    }

    static GstPadProbeReturn countWritten(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        ++static_cast<Impl *>(data)->written;
        return GST_PAD_PROBE_OK;
    }

    // Sound captured while paused is left out, and later sound moves up by the time paused, as
    // the pictures do.
    static GstPadProbeReturn shiftAudio(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        if (self->paused)
            return GST_PAD_PROBE_DROP;
        const qint64 shift = self->audioShiftNs;
        if (shift <= 0)
            return GST_PAD_PROBE_OK;
        GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            GST_BUFFER_PTS(buffer) = GST_BUFFER_PTS(buffer) > GstClockTime(shift) ? GST_BUFFER_PTS(buffer) - shift : 0;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }

    // Ends the file; `toFile` watches what reaches the writer.
    QString finish(const gst::Activity &toFile)
    {
        if (!pipeline)
            return {};
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        if (audioSrc)
            gst_element_send_event(audioSrc, gst_event_new_eos());
        QString error = waitForWriter(pipeline.get(), toFile);
        if (GstElement *rate = gst_bin_get_by_name(GST_BIN(pipeline.get()), "rate")) {
            guint64 drop = 0;
            g_object_get(rate, "drop", &drop, nullptr);
            dropped = drop;
            gst_object_unref(rate);
        }
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline.reset();
        src = nullptr;
        if (error.isEmpty() && compression == Compression::AfterRecording) {
            if (compressLater) {
                compressLater->enqueue(path, encoder);
            } else {
                CompressAvi(path, encoder, &error);
                RemoveCompressionMark(path);
            }
        }
        return error;
    }
};

Recorder::Recorder() : d(std::make_unique<Impl>()) {}

Recorder::~Recorder()
{
    stop();
}

bool Recorder::start(const QString &path, QSize size, int fps, Compression compression)
{
    RecordingOptions options;
    options.compression = compression;
    return start(path, size, fps, options);
}

bool Recorder::start(const QString &path, QSize size, int fps, const RecordingOptions &options)
{
    if (!options.audioSource.isEmpty()) {
        if (startPipeline(path, size, fps, options, options.audioSource))
            return true;
        // No sound is better than no recording.
        qCWarning(lcVideo) << "recording without sound: the sound source" << options.audioSource
                           << "cannot be opened:" << d->lastError;
    }
    return startPipeline(path, size, fps, options, {});
}

bool Recorder::hasAudio() const { return d->audio; }

bool Recorder::startPipeline(const QString &path, QSize size, int fps, const RecordingOptions &options,
                             const QString &audioSource)
{
    stop();
    d->lastError.clear();
    d->path = path;
    d->size = size;
    d->compression = options.compression;
    d->compressLater = options.compressLater;
    d->audio = false;
    d->audioShiftNs = 0;
    d->pushed = d->written = d->dropped = 0;
    if (!gst::ensureInitialised()) {
        d->lastError = QStringLiteral("GStreamer is not available");
        return false;
    }
    if (size.width() < 16 || size.height() < 16 || fps <= 0) {
        d->lastError = QStringLiteral("no picture to record");
        return false;
    }
    const QString encoderText = RecordingEncoderText(options.encoder);
    d->encoder = encoderText;
    const QString encoder = options.compression == Compression::OnTheFly ? encoderText
                                                                         : QStringLiteral("video/x-raw,format=I420");
    // The overlay draws after the constant rate, so a repeated picture shows its own second.
    const QString overlay = options.elapsedText.isEmpty()
                                ? QString()
                                : QStringLiteral(" ! ") + gst::topLeftTextOverlay("elapsed", options.elapsedFont);
    QString text = QStringLiteral("appsrc name=src format=time is-live=true"
                                  " caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=0/1"
                                  " ! videorate name=rate ! video/x-raw,framerate=%3/1%4 ! videoconvert"
                                  " ! %5 ! queue name=out max-size-buffers=0 max-size-bytes=0"
                                  " max-size-time=0 ! mux.video_0 avimux name=mux ! filesink name=sink")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(fps)
                       .arg(overlay, encoder);
    if (!audioSource.isEmpty())
        text += QStringLiteral(" %1 name=asrc ! audioconvert ! audioresample ! audio/x-raw,format=S16LE"
                               " ! queue name=aout max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! mux.audio_0")
                    .arg(audioSource);
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(text.toUtf8().constData(), &raw));
    gst::ErrorPtr err(raw);
    if (!pipeline || err) {
        d->lastError = QString::fromUtf8(err ? err->message : "cannot build the pipeline");
        qCWarning(lcVideo) << "recording pipeline" << text << "failed:" << d->lastError;
        return false;
    }
    GstBin *bin = GST_BIN(pipeline.get());
    gst::ElementPtr src(gst_bin_get_by_name(bin, "src"));
    gst::ElementPtr sink(gst_bin_get_by_name(bin, "sink"));
    gst::ElementPtr out(gst_bin_get_by_name(bin, "out"));
    // Made here, owner-only, before the sink opens it by name (which keeps an existing file's mode).
    if (!sys::PrepareOwnerOnlyFile(path)) {
        d->lastError = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // A raw recording meant for compression says so beside it from its first byte: a crash before
    // its compression ends leaves it raw, and the mark has it compressed when it is next listed.
    if (options.compression == Compression::AfterRecording)
        MarkForCompression(path, EncoderFor(options.encoder));
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    gst::Owner<GstPad> pad(gst_element_get_static_pad(out.get(), "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Impl::countWritten, d.get(), nullptr);
    gst::Owner<GstPad> filePad(gst_element_get_static_pad(sink.get(), "sink"));
    d->toFile.watch(filePad.get());
    // Frames are queued, never refused: a slow disk must not cost pictures.
    g_object_set(src.get(), "max-bytes", guint64(0), "block", FALSE, nullptr);
    if (gst::ElementPtr elapsed{gst_bin_get_by_name(bin, "elapsed")})
        gst::showSecondsOf(elapsed.get(), options.elapsedText);
    gst::ElementPtr audioSrc(audioSource.isEmpty() ? nullptr : gst_bin_get_by_name(bin, "asrc"));
    if (audioSrc) {
        gst::ElementPtr aout(gst_bin_get_by_name(bin, "aout"));
        gst::Owner<GstPad> apad(gst_element_get_static_pad(aout.get(), "src"));
        gst_pad_add_probe(apad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Impl::shiftAudio, d.get(), nullptr);
    }
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
        gst::MessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        d->lastError = message ? gst::errorText(message.get()) : QStringLiteral("cannot write %1").arg(path);
        RemoveCompressionMark(path);
        QFile::remove(path);
        return false;
    }
    {
        QMutexLocker lock(&d->mutex);
        if (d->pipelineClock) {
            gst_object_unref(d->pipelineClock);
            d->pipelineClock = nullptr;
        }
        if (audioSrc) {
            // The sound is stamped with the pipeline's running time; the pictures must be too. A
            // live pipeline is playing (and has its base time) once set_state returns; the file
            // writer completes its own change only when pictures arrive, so nothing waits here.
            d->pipelineClock = gst_pipeline_get_clock(GST_PIPELINE(pipeline.get()));
            d->baseTime = gst_element_get_base_time(pipeline.get());
            d->audio = d->pipelineClock != nullptr;
        }
        d->audioSrc = d->pipelineClock ? audioSrc.get() : nullptr;
        d->clock.start();
        d->pausedNs = 0;
        d->pausedAt = -1;
        d->lastPts = -1;
        d->paused = false;
        d->src = src.get();
        d->pipeline = std::move(pipeline);
    }
    return true;
}

void Recorder::pushFrame(const QImage &frame, qint64 ptsNs)
{
    QMutexLocker lock(&d->mutex);
    if (!d->pipeline || d->paused || frame.isNull())
        return;
    const qint64 pts = ptsNs >= 0 ? ptsNs : d->nowNs();
    if (pts <= d->lastPts)
        return; // two frames for one moment: the first stands
    d->lastPts = pts;
    QImage picture = frame.size() == d->size ? frame : frame.scaled(d->size);
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const qsizetype rowBytes = qsizetype(d->size.width()) * 4;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, rowBytes * d->size.height(), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int y = 0; y < d->size.height(); ++y)
        memcpy(map.data + y * rowBytes, picture.constScanLine(y), rowBytes);
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = GstClockTime(pts);
    ++d->pushed;
    gst_app_src_push_buffer(GST_APP_SRC(d->src), buffer); // takes the buffer
}

void Recorder::setPaused(bool paused)
{
    QMutexLocker lock(&d->mutex);
    if (!d->pipeline || paused == d->paused)
        return;
    const qint64 now = d->rawNs();
    if (paused)
        d->pausedAt = now;
    else {
        d->pausedNs += now - d->pausedAt;
        d->pausedAt = -1;
        d->audioShiftNs = d->pausedNs;
    }
    d->paused = paused;
}

bool Recorder::isPaused() const { return d->paused; }

bool Recorder::isRecording() const
{
    QMutexLocker lock(&d->mutex);
    return d->pipeline != nullptr;
}

bool Recorder::stop()
{
    // The pipeline leaves the shared state first, so pushFrame no longer reaches it.
    Impl finishing;
    {
        QMutexLocker lock(&d->mutex);
        if (!d->pipeline)
            return true;
        finishing.pipeline = std::move(d->pipeline);
        finishing.src = d->src;
        finishing.audioSrc = d->audioSrc;
        d->src = nullptr;
        d->audioSrc = nullptr;
        finishing.path = d->path;
        finishing.compression = d->compression;
        finishing.encoder = d->encoder;
        finishing.compressLater = d->compressLater;
    }
    const QString error = finishing.finish(d->toFile);
    d->dropped = quint64(finishing.dropped);
    if (!error.isEmpty()) {
        d->lastError = error;
        qCWarning(lcVideo) << "recording" << d->path << "not finished:" << error;
    }
    return error.isEmpty();
}

QString Recorder::fileName() const { return d->path; }
QString Recorder::lastError() const { return d->lastError; }

qint64 Recorder::recordedMs() const
{
    QMutexLocker lock(&d->mutex);
    return d->pipeline ? d->nowNs() / 1000000 : 0;
}

quint64 Recorder::framesPushed() const { return d->pushed; }
quint64 Recorder::framesWritten() const { return d->written; }
quint64 Recorder::framesDropped() const { return d->dropped; }

} // namespace video
