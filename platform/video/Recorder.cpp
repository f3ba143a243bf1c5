#include "platform/video/Recorder.h"

#include "platform/video/Encoders.h"
#include "platform/video/GstFrames.h"
#include "platform/video/GstOwners.h"

#include <gst/app/gstappsrc.h>
#include <gst/pbutils/pbutils.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <QtEndian>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

// How long a pipeline may take to write out what it holds at end-of-stream.
constexpr GstClockTime FinishTimeout = 30 * GST_SECOND;

QString messageText(GstMessage *message)
{
    GError *raw = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &raw, &debug);
    gst::ErrorPtr err(raw);
    gst::GCharPtr dbg(debug);
    return QString::fromUtf8(err ? err->message : "unknown error");
}

// Waits for end-of-stream or an error on the pipeline's bus; empty when the stream ended.
QString waitForEnd(GstElement *pipeline)
{
    gst::BusPtr bus(gst_element_get_bus(pipeline));
    gst::MessagePtr message(gst_bus_timed_pop_filtered(
        bus.get(), FinishTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (!message)
        return QStringLiteral("the file was not finished in time");
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
        return messageText(message.get());
    return {};
}

// Runs a file-to-file pipeline to its end; empty on success.
QString runToEnd(const QString &description, const QString &from, const QString &to)
{
    if (!gst::ensureInitialised())
        return QStringLiteral("GStreamer is not available");
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(description.toUtf8().constData(), &raw));
    gst::ErrorPtr err(raw);
    if (!pipeline || err)
        return QString::fromUtf8(err ? err->message : "cannot build the pipeline");
    gst::ElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
    gst::ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    g_object_set(src.get(), "location", QFile::encodeName(from).constData(), nullptr);
    g_object_set(sink.get(), "location", QFile::encodeName(to).constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("cannot read %1").arg(from);
    return waitForEnd(pipeline.get());
}

// Rewrites `path` through `description` (elements named src and sink) into a scratch file
// beside it and puts that in its place; the original stays when anything fails.
QString rewrite(const QString &path, const QString &description)
{
    const QString scratch = path + QStringLiteral(".part");
    QFile::remove(scratch);
    QString error = runToEnd(description, path, scratch);
    if (error.isEmpty() && QFileInfo(scratch).size() == 0)
        error = QStringLiteral("nothing could be read from %1").arg(path);
    if (error.isEmpty()) {
        QFile::remove(path);
        if (!QFile::rename(scratch, path))
            error = QStringLiteral("cannot replace %1").arg(path);
    }
    QFile::remove(scratch);
    return error;
}

// Rewrites an AVI's pictures through `video` (text between the demuxer and the writer) and keeps
// its sound as it is. The writer waits for every stream it was given, so the sound branch is
// there only when the file has sound.
QString aviRewrite(const QString &video, bool withAudio)
{
    // The writer's pads are named: a queue or identity in front of it cannot tell which it needs.
    return QStringLiteral("filesrc name=src ! avidemux name=d d.video_0 ! queue ! %1 ! queue ! mux.video_0%2"
                          " avimux name=mux ! filesink name=sink")
        .arg(video, withAudio ? QStringLiteral(" d.audio_0 ! queue ! mux.audio_0") : QString());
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
    QSize size;
    std::atomic<bool> paused{false};
    std::atomic<bool> audio{false};
    std::atomic<qint64> audioShiftNs{0}; // time paused so far, taken out of the sound's times
    std::atomic<quint64> pushed{0}, written{0}, dropped{0};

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

    QString finish()
    {
        if (!pipeline)
            return {};
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        if (audioSrc)
            gst_element_send_event(audioSrc, gst_event_new_eos());
        QString error = waitForEnd(pipeline.get());
        if (GstElement *rate = gst_bin_get_by_name(GST_BIN(pipeline.get()), "rate")) {
            guint64 drop = 0;
            g_object_get(rate, "drop", &drop, nullptr);
            dropped = drop;
            gst_object_unref(rate);
        }
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline.reset();
        src = nullptr;
        if (error.isEmpty() && compression == Compression::AfterRecording)
            error = rewrite(path, aviRewrite(QStringLiteral("videoconvert ! ") + encoder, audioSrc != nullptr));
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
    const QString chosen = EncoderFor(options.encoder);
    // Without a stored setting the MJPEG encoder keeps the quality recordings always had.
    QString encoderText = EncoderDescription(chosen);
    if (encoderText == QLatin1String("jpegenc"))
        encoderText += QStringLiteral(" quality=85");
    d->encoder = encoderText;
    const QString encoder = options.compression == Compression::OnTheFly ? encoderText
                                                                         : QStringLiteral("video/x-raw,format=I420");
    QString text = QStringLiteral("appsrc name=src format=time is-live=true"
                                  " caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=0/1"
                                  " ! videorate name=rate ! video/x-raw,framerate=%3/1 ! videoconvert"
                                  " ! %4 ! queue name=out max-size-buffers=0 max-size-bytes=0"
                                  " max-size-time=0 ! mux.video_0 avimux name=mux ! filesink name=sink")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(fps)
                       .arg(encoder);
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
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    gst::Owner<GstPad> pad(gst_element_get_static_pad(out.get(), "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Impl::countWritten, d.get(), nullptr);
    // Frames are queued, never refused: a slow disk must not cost pictures.
    g_object_set(src.get(), "max-bytes", guint64(0), "block", FALSE, nullptr);
    gst::ElementPtr audioSrc(audioSource.isEmpty() ? nullptr : gst_bin_get_by_name(bin, "asrc"));
    if (audioSrc) {
        gst::ElementPtr aout(gst_bin_get_by_name(bin, "aout"));
        gst::Owner<GstPad> apad(gst_element_get_static_pad(aout.get(), "src"));
        gst_pad_add_probe(apad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Impl::shiftAudio, d.get(), nullptr);
    }
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
        gst::MessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        d->lastError = message ? messageText(message.get()) : QStringLiteral("cannot write %1").arg(path);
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
    }
    const QString error = finishing.finish();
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

bool AviIsUnfinished(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return false;
    // A finished file states the size of its first chunk (the whole file when small); a writer
    // that stopped early left the placeholder it wrote first.
    const quint32 declared = qFromLittleEndian<quint32>(head.constData() + 4);
    const qint64 actual = file.size() - 8;
    return declared != actual && !(declared < actual && actual > qint64(0x3fffffff));
}

bool AviHasAudio(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The stream headers come first in the file, finished or not: a stream header ("strh") whose
    // type is sound ("auds").
    const QByteArray head = file.read(64 * 1024);
    for (qsizetype at = head.indexOf("strh"); at >= 0; at = head.indexOf("strh", at + 4))
        if (head.mid(at + 8, 4) == "auds")
            return true;
    return false;
}

bool RepairAvi(const QString &path, QString *error)
{
    const QString why = rewrite(path, aviRewrite(QStringLiteral("identity"), AviHasAudio(path)));
    if (error)
        *error = why;
    if (!why.isEmpty())
        qCWarning(lcVideo) << "cannot repair" << path << why;
    return why.isEmpty();
}

qint64 MediaDurationMs(const QString &path)
{
    if (!gst::ensureInitialised() || !QFileInfo::exists(path))
        return -1;
    GError *raw = nullptr;
    gst::Owner<GstDiscoverer> discoverer(gst_discoverer_new(10 * GST_SECOND, &raw));
    gst::ErrorPtr err(raw);
    if (!discoverer)
        return -1;
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &raw);
    gst::ErrorPtr discoverError(raw);
    if (!info)
        return -1;
    const GstClockTime duration = gst_discoverer_info_get_duration(info);
    const bool ok = gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    g_object_unref(info);
    return ok && GST_CLOCK_TIME_IS_VALID(duration) ? qint64(duration / GST_MSECOND) : -1;
}

} // namespace video
