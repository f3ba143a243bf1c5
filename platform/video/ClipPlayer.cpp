/*
 * Plays a file through a playbin whose video sink is a small bin ending in an appsink. Frames are
 * copied on the streaming thread and handed to the owner's thread by a queued call that always
 * takes the newest picture. Bus messages are intercepted synchronously and also turned into queued
 * calls. A generation counter, raised by every teardown, is captured by each queued call, so
 * whatever a stopped or replaced pipeline still delivers is ignored. A timer reports position and
 * duration while playing and stops at teardown or end of stream.
 */
#include "platform/video/ClipPlayer.h"

#include "platform/video/GstOwners.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {
// Chosen so that the bytes in memory match QImage::Format_RGB32, a 0xffRRGGBB word, on either byte
// order.
constexpr const char *FrameFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB";
constexpr int PositionPollMs = 200;
} // namespace

// ClipPlayer's state; q is the owner that signals come from and that queued calls are posted to.
struct ClipPlayer::Impl
{
    ClipPlayer *q;
    gst::PipelinePtr pipeline;
    QString file;
    QString lastError;
    QString audioSink;
    QTimer poll;
    // Read on the pipeline's threads to drop what a stopped run still delivers.
    std::atomic<int> generation{0};

    // Set while a delivery call is queued; frames that arrive meanwhile only replace latest, so at
    // most one call waits at a time.
    std::atomic<bool> deliveryPending{false};
    QMutex mutex;
    QImage latest; // guarded by mutex

    explicit Impl(ClipPlayer *owner) : q(owner) {}

    // On a streaming thread.
    GstFlowReturn onSample(GstAppSink *sink)
    {
        // Null when the sink is at end of stream or flushing; returning EOS stops the stream.
        gst::SamplePtr sample(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_EOS;
        GstVideoInfo info;
        // A frame without usable caps, or one that cannot be mapped, is skipped and not treated as
        // an error.
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
            return GST_FLOW_OK;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
            return GST_FLOW_OK;
        const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                          GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
        // Copied before unmap, because view only borrows the buffer's memory and the stride keeps
        // padded rows right.
        const QImage copy = view.copy();
        gst_video_frame_unmap(&frame);
        {
            QMutexLocker lock(&mutex);
            latest = copy;
        }
        // exchange returns the previous value, so only the first frame after a delivery queues a
        // new call.
        if (!deliveryPending.exchange(true)) {
            // Captured now, so a teardown before the call runs makes it drop the picture.
            const int gen = generation;
            QMetaObject::invokeMethod(
                q,
                [this, gen] {
                    QImage image;
                    {
                        QMutexLocker lock(&mutex);
                        // Cleared together with reading latest under the mutex, so a frame stored
                        // after this read queues a fresh call rather than being lost.
                        deliveryPending = false;
                        image = latest;
                    }
                    if (gen == generation.load() && !image.isNull())
                        emit q->frameReady(image);
                },
                Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }

    // Runs synchronously on whichever thread posts the message. Returning GST_BUS_DROP keeps every
    // message off the bus queue, so only errors and end of stream are acted on, through queued
    // calls.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        // Read on the posting thread, so a teardown that happens before the queued call runs makes
        // that call return.
        const int gen = self->generation;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *raw = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(message, &raw, &debug);
            gst::ErrorPtr err(raw);
            gst::GCharPtr dbg(debug);
            const QString text = QString::fromUtf8(err ? err->message : "");
            qCWarning(lcVideo) << "clip failed:" << text << (debug ? debug : "");
            QMetaObject::invokeMethod(
                self->q,
                [self, text, gen] {
                    if (gen != self->generation)
                        return;
                    self->lastError = text;
                    // An error ends the run: the pipeline is released before failed() is emitted.
                    self->teardown();
                    emit self->q->failed(text);
                },
                Qt::QueuedConnection);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            QMetaObject::invokeMethod(
                self->q,
                [self, gen] {
                    if (gen != self->generation)
                        return;
                    // The last picture stays; the bar goes to the end.
                    self->reportPosition();
                    // Only polling stops; the pipeline stays, and isOpen stays true, until stop or
                    // another open.
                    self->poll.stop();
                    emit self->q->finished();
                },
                Qt::QueuedConnection);
        }
        return GST_BUS_DROP;
    }

    // Position or duration in milliseconds; 0 when there is no pipeline, the query fails or the
    // value is not positive, e.g. 2500000000 ns gives 2500.
    qint64 query(bool duration) const
    {
        if (!pipeline)
            return 0;
        gint64 value = 0;
        const bool ok = duration
                            ? gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &value)
                            : gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &value);
        return ok && value > 0 ? value / GST_MSECOND : 0;
    }

    void reportPosition()
    {
        emit q->positionChanged(query(false), query(true));
    }

    // The generation rises first so calls already queued become void. NULL state stops the
    // streaming threads before the sync handler is removed and the pipeline released. latest is
    // emptied so a delivery still queued finds nothing to show.
    void teardown()
    {
        poll.stop();
        ++generation;
        if (pipeline) {
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
            gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        }
        pipeline.reset();
        QMutexLocker lock(&mutex);
        latest = QImage();
    }
};

// The timer runs only between a successful open and a teardown or end of stream.
ClipPlayer::ClipPlayer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    d->poll.setInterval(PositionPollMs);
    connect(&d->poll, &QTimer::timeout, this, [this] { d->reportPosition(); });
}

ClipPlayer::~ClipPlayer()
{
    // Stops the pipeline's threads, which hold d.get(), before Impl is destroyed.
    d->teardown();
}

bool ClipPlayer::open(const QString &path)
{
    // Any previous run is torn down first, so its late frames and messages fail the generation
    // check.
    stop();
    d->lastError.clear();
    d->file = path;
    if (!QFileInfo(path).isFile()) {
        d->lastError = QStringLiteral("no such file");
        return false;
    }
    if (!gst::ensureInitialised()) {
        d->lastError = QStringLiteral("GStreamer is not available");
        return false;
    }
    gst::PipelinePtr playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin) {
        d->lastError = QStringLiteral("playbin is not installed");
        return false;
    }
    GError *raw = nullptr;
    // videoconvert turns any decoded format into FrameFormat; max-buffers=1 with drop=true
    // discards older frames instead of holding up decoding.
    const QString sinkText = QStringLiteral("videoconvert ! video/x-raw,format=%1"
                                            " ! appsink name=sink max-buffers=1 drop=true")
                                 .arg(QLatin1String(FrameFormat));
    // TRUE ghosts the bin's unlinked pads, giving playbin a sink pad to link.
    GstElement *videoSink = gst_parse_bin_from_description(sinkText.toUtf8().constData(), TRUE, &raw);
    gst::ErrorPtr err(raw);
    if (!videoSink || err) {
        d->lastError = QString::fromUtf8(err ? err->message : "cannot build the video sink");
        // videoSink has not been handed to playbin yet, so it is released here.
        if (videoSink)
            gst_object_unref(videoSink);
        return false;
    }
    gst::ElementPtr sink(gst_bin_get_by_name(GST_BIN(videoSink), "sink"));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) {
        return static_cast<Impl *>(data)->onSample(s);
    };
    // d.get() is passed as user data; the destructor's teardown stops streaming before Impl goes.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, d.get(), nullptr);
    g_object_set(playbin.get(), "video-sink", videoSink, nullptr); // takes the floating ref
    // An audio description that fails to parse is dropped, and playbin chooses its own output.
    if (!d->audioSink.isEmpty()) {
        GError *araw = nullptr;
        GstElement *audio =
            gst_parse_bin_from_description(d->audioSink.toUtf8().constData(), TRUE, &araw);
        gst::ErrorPtr aerr(araw);
        if (audio && !aerr)
            g_object_set(playbin.get(), "audio-sink", audio, nullptr);
        else if (audio)
            gst_object_unref(audio);
    }
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(playbin.get(), "uri", uri.constData(), nullptr);

    gst::BusPtr bus(gst_element_get_bus(playbin.get()));
    // Installed before PLAYING, so no error or end of stream is missed.
    gst_bus_set_sync_handler(bus.get(), &Impl::onBusMessage, d.get(), nullptr);
    d->pipeline = std::move(playbin);
    // Only a synchronous failure is caught here; later failures arrive as error messages and end
    // in failed().
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        d->lastError = QStringLiteral("the file cannot be played");
        d->teardown();
        return false;
    }
    d->poll.start();
    return true;
}

void ClipPlayer::stop()
{
    d->teardown();
}

bool ClipPlayer::isOpen() const
{
    return d->pipeline != nullptr;
}

QString ClipPlayer::fileName() const
{
    return d->file;
}

QString ClipPlayer::lastError() const
{
    return d->lastError;
}

qint64 ClipPlayer::positionMs() const
{
    return d->query(false);
}

qint64 ClipPlayer::durationMs() const
{
    return d->query(true);
}

void ClipPlayer::seek(qint64 ms)
{
    if (!d->pipeline)
        return;
    // FLUSH discards queued data so the new position shows at once. KEY_UNIT lands on a key frame,
    // so the position reached may differ from ms. Negative values clamp to 0.
    gst_element_seek_simple(d->pipeline.get(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            qMax<qint64>(0, ms) * GST_MSECOND);
}

void ClipPlayer::setAudioSink(const QString &description)
{
    // Takes effect at the next open; a running pipeline keeps its sink.
    d->audioSink = description;
}

} // namespace video
