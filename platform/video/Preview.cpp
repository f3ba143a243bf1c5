/*
 * Builds a GStreamer pipeline from the backend's source description through picture balance,
 * rotation and a time overlay to an appsink, then carries frames to the user-interface thread. On
 * the streaming thread, onSample copies each sample, hands it raw to the tap, keeps it for
 * grabFrame(), tints it with the channel offsets and offers it to a newest-frame slot. Only an
 * accepted offer queues a deliver() call. The bus sync handler turns an error or end of stream
 * into a queued teardown and failed() signal. A generation counter drops that signal when it
 * belongs to a pipeline already stopped or replaced.
 */
#include "platform/video/Preview.h"

#include "platform/imaging/PixelOps.h"
#include "platform/video/GstFrames.h"
#include "platform/video/GstOverlay.h"
#include "platform/video/GstOwners.h"
#include "platform/video/VideoBackend.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

double ratio(int value, int range)
{
    // Maps a slider value to -1..1; for example, brightness 64 over 128 gives 0.5, and 200 is
    // clamped to 1.0.
    return std::clamp(double(value) / range, -1.0, 1.0);
}

const char *directionName(int degrees)
{
    // Any angle other than 90, 180 or 270 (0, 45, -90) leaves the picture unrotated.
    switch (degrees) {
    case 90:
        return "90l";
    case 180:
        return "180";
    case 270:
        return "90r";
    default:
        return "identity";
    }
}

} // namespace

struct Preview::Impl
{
    Preview *q;
    VideoBackend &backend;
    PreviewSettings settings;
    QString lastError;

    gst::PipelinePtr pipeline;
    // These three are null whenever no pipeline runs, so the apply* calls are then no-ops and only
    // the settings remember the change.
    GstElement *balance = nullptr; // owned by the pipeline
    GstElement *flip = nullptr;
    GstElement *overlay = nullptr;
    // Bumped by every teardown; queued failure handlers compare it to ignore a pipeline that is
    // gone.
    int generation = 0;

    // Atomic because the setters write them on the user-interface thread while onSample reads them
    // on the streaming thread.
    std::atomic<int> red{0}, green{0}, blue{0};
    std::atomic<quint64> received{0}, replaced{0}, copies{0};
    mutable QMutex mutex;
    QImage latestRaw;     // guarded by mutex
    gst::NewestFrame shown; // with the display offsets
    QMutex tapMutex;
    std::function<void(const QImage &)> tap; // guarded by tapMutex

    Impl(Preview *owner, VideoBackend &b) : q(owner), backend(b) {}

    void applyBalance()
    {
        if (!balance)
            return;
        // Contrast and saturation become 1 plus the ratio, so -128 gives 0.0, 0 gives 1.0 and 128
        // gives 2.0; hue 25 gives 0.5.
        g_object_set(balance, "brightness", ratio(settings.brightness, 128), "contrast",
                     1.0 + ratio(settings.contrast, 128), "hue", ratio(settings.hue, 50), "saturation",
                     1.0 + ratio(settings.saturation, 50), nullptr);
    }
    void applyRotation()
    {
        if (flip)
            gst_util_set_object_arg(G_OBJECT(flip), "video-direction", directionName(settings.rotation));
    }
    void applyOverlay()
    {
        if (!overlay)
            return;
        g_object_set(overlay, "silent", settings.timeOverlay ? FALSE : TRUE, nullptr);
    }

    // On the pipeline's streaming thread.
    GstFlowReturn onSample(GstAppSink *sink)
    {
        gst::SamplePtr sample(gst_app_sink_pull_sample(sink));
        // With no sample, the appsink has nothing more to give, so streaming ends.
        if (!sample)
            return GST_FLOW_EOS;
        const QImage raw = gst::copyFrame(sample.get());
        // A frame that cannot be converted is skipped without stopping the stream.
        if (raw.isNull())
            return GST_FLOW_OK;
        {
            // The recorder takes every frame, before the display offsets.
            QMutexLocker lock(&tapMutex);
            if (tap)
                tap(raw);
        }
        const QImage display = imaging::withChannelOffsets(raw, red, green, blue);
        // When no offset changes the picture, the same pixels come back: one copy out of the
        // buffer; otherwise a second, tinted copy.
        copies += display.constBits() == raw.constBits() ? 1 : 2;
        {
            QMutexLocker lock(&mutex);
            // Stored before the offer, so grabFrame() holds the frame without display offsets.
            latestRaw = raw;
        }
        ++received;
        // A refused offer queues no second deliver(); the pending call will take this newer frame
        // instead.
        if (shown.offer(display))
            QMetaObject::invokeMethod(q, [this] { deliver(); }, Qt::QueuedConnection);
        else
            ++replaced;
        return GST_FLOW_OK;
    }

    // On the user-interface thread.
    void deliver()
    {
        const QImage frame = shown.take();
        // Null when teardown cleared the slot after the call was queued.
        if (!frame.isNull())
            emit q->frameReady(frame);
    }

    // Runs synchronously on whichever thread posted the message, so it only queues work onto the
    // object's thread.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        // A live source that ends (a camera unplugged mid-stream may end rather than fail) has
        // stopped as surely as one that reports an error.
        const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || ended) {
            QString text = QStringLiteral("the video stream ended");
            if (!ended) {
                GError *raw = nullptr;
                gchar *debug = nullptr;
                gst_message_parse_error(message, &raw, &debug);
                gst::ErrorPtr err(raw);
                gst::GCharPtr dbg(debug);
                text = QString::fromUtf8(err ? err->message : "");
                qCWarning(lcVideo) << "preview failed:" << text << (debug ? debug : "");
            }
            // Read at posting time so the queued lambda can tell whether the pipeline was replaced
            // or stopped in between.
            const int gen = self->generation;
            QMetaObject::invokeMethod(
                self->q,
                [self, text, gen] {
                    if (gen != self->generation)
                        return;
                    self->lastError = text;
                    self->teardown();
                    emit self->q->failed(text);
                },
                Qt::QueuedConnection);
        }
        // Dropping every message keeps the bus empty.
        return GST_BUS_DROP; // nobody polls the bus: keep it empty
    }

    void teardown()
    {
        if (pipeline) {
            // Reaching the null state stops the streaming threads, so onSample no longer runs once
            // the pipeline is released.
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
            gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
            // Removes the handler's pointer to this Impl before the pipeline may outlive it.
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        }
        pipeline.reset();
        // These pointed into the pipeline just released.
        balance = flip = overlay = nullptr;
        ++generation;
        // A deliver() still queued then finds nothing and emits no stale frame.
        shown.clear();
        QMutexLocker lock(&mutex);
        latestRaw = QImage();
    }
};

Preview::Preview(VideoBackend &backend, QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this, backend)) {}

Preview::~Preview()
{
    // Stops the pipeline's threads before the Impl they call into is destroyed.
    d->teardown();
}

bool Preview::start(const PreviewSettings &settings)
{
    stop();
    d->settings = settings;
    d->lastError.clear();
    if (!gst::ensureInitialised()) {
        d->lastError = QStringLiteral("GStreamer is not available");
        return false;
    }
    const QString source = d->backend.sourceDescription(settings);
    // An empty description means the backend has no such device.
    if (source.isEmpty()) {
        d->lastError = QStringLiteral("no video device %1").arg(settings.device);
        return false;
    }
    // The time stamp counts the seconds the view has run, in the CJK serif face that stands for
    // 宋体 at 11 points.
    const QString text = source
                         + QStringLiteral(" ! videoconvert ! videobalance name=balance ! videoflip name=flip ! %1"
                                          " silent=true ! videoconvert ! video/x-raw,format=%2"
                                          " ! appsink name=sink max-buffers=1 drop=true sync=false")
                               .arg(gst::topLeftTextOverlay("overlay", QStringLiteral("Noto Serif CJK SC,Noto Sans CJK SC 11")),
                                    QLatin1String(gst::FrameFormat));
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(text.toUtf8().constData(), &raw));
    gst::ErrorPtr err(raw);
    // A pipeline returned together with an error is still treated as a failure.
    if (!pipeline || err) {
        d->lastError = QString::fromUtf8(err ? err->message : "cannot build the pipeline");
        qCWarning(lcVideo) << "preview pipeline" << text << "failed:" << d->lastError;
        return false;
    }
    GstBin *bin = GST_BIN(pipeline.get());
    // The name lookups add references that these owners release when start returns; the raw
    // pointers stay valid through the pipeline's own references.
    gst::ElementPtr sink(gst_bin_get_by_name(bin, "sink"));
    gst::ElementPtr balance(gst_bin_get_by_name(bin, "balance"));
    gst::ElementPtr flip(gst_bin_get_by_name(bin, "flip"));
    gst::ElementPtr overlay(gst_bin_get_by_name(bin, "overlay"));
    d->balance = balance.get();
    d->flip = flip.get();
    d->overlay = overlay.get();
    gst::showSecondsOf(overlay.get(), QStringLiteral("时间:%1"));

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) { return static_cast<Impl *>(data)->onSample(s); };
    // The Impl is passed without a destroy callback, since teardown stops the pipeline before the
    // Impl goes.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, d.get(), nullptr);
    gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &Impl::onBusMessage, d.get(), nullptr);

    // Stored first so the apply* calls reach its elements and a failed state change can tear it
    // down.
    d->pipeline = std::move(pipeline);
    d->applyBalance();
    d->applyRotation();
    d->applyOverlay();
    // Live sources answer ASYNC/NO_PREROLL: the state change completes on the pipeline's threads.
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        d->lastError = QStringLiteral("the device cannot start");
        d->teardown();
        return false;
    }
    return true;
}

void Preview::stop()
{
    d->teardown();
}

bool Preview::isRunning() const
{
    // Stays true after a runtime failure until the queued teardown runs on this object's thread.
    return d->pipeline != nullptr;
}

PreviewSettings Preview::settings() const
{
    return d->settings;
}

QString Preview::lastError() const
{
    return d->lastError;
}

void Preview::setPictureAdjustments(int brightness, int contrast, int hue, int saturation)
{
    // Kept in the settings even while stopped, so the next start uses them.
    d->settings.brightness = brightness;
    d->settings.contrast = contrast;
    d->settings.hue = hue;
    d->settings.saturation = saturation;
    d->applyBalance();
}

void Preview::setRotation(int counterClockwiseDegrees)
{
    d->settings.rotation = counterClockwiseDegrees;
    d->applyRotation();
}

void Preview::setTimeOverlay(bool on)
{
    d->settings.timeOverlay = on;
    d->applyOverlay();
}

void Preview::setChannelOffsets(int red, int green, int blue)
{
    // Out-of-range input is clamped, so 300 becomes 255; the next frame on the streaming thread
    // picks it up.
    d->red = std::clamp(red, -255, 255);
    d->green = std::clamp(green, -255, 255);
    d->blue = std::clamp(blue, -255, 255);
}

int Preview::redOffset() const { return d->red; }
int Preview::greenOffset() const { return d->green; }
int Preview::blueOffset() const { return d->blue; }

void Preview::setFrameTap(std::function<void(const QImage &)> tap)
{
    // Waits for a tap call already running in onSample, so the old tap is not called once this
    // returns.
    QMutexLocker lock(&d->tapMutex);
    d->tap = std::move(tap);
}

QImage Preview::grabFrame() const
{
    QMutexLocker lock(&d->mutex);
    // Copied under the lock because onSample replaces it from the streaming thread.
    return d->latestRaw;
}

quint64 Preview::framesReceived() const { return d->received; }
quint64 Preview::framesReplaced() const { return d->replaced; }
quint64 Preview::frameCopies() const { return d->copies; }

} // namespace video
