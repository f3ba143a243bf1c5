/*
 * Plays one recording through a parsed decode pipeline ending in an appsink, and hands its
 * pictures to the window's thread as images. Pictures arrive on the streaming thread in onSample
 * and pass through a NewestFrame, so only the latest waits; deliver emits it after a queued call.
 * End-of-stream and errors come through a bus sync handler and are queued the same way. A
 * generation number raised by every teardown lets reports from a closed pipeline be dropped.
 */
#include "platform/video/Player.h"

#include "platform/video/GstFrames.h"
#include "platform/video/GstOwners.h"
#include "platform/video/GstWait.h"

#include <gst/app/gstappsink.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

struct Player::Impl
{
    Player *q;
    gst::PipelinePtr pipeline;
    QString path;
    double rate = 1.0;
    bool paused = false;
    int generation = 0;
    // Counted on the streaming thread and read from the window's thread, so it is atomic.
    std::atomic<quint64> shown{0};
    gst::NewestFrame newest;
    mutable QMutex errorMutex;
    QString error; // guarded by errorMutex: the last error the pipeline reported

    explicit Impl(Player *owner) : q(owner) {}

    GstFlowReturn onSample(GstAppSink *sink)
    {
        gst::SamplePtr sample(gst_app_sink_pull_sample(sink));
        // A null pull means the sink is at end of stream or flushing, so EOS is returned.
        if (!sample)
            return GST_FLOW_EOS;
        const QImage frame = gst::copyFrame(sample.get());
        // A sample that cannot be mapped is skipped without counting it and without stopping
        // playback.
        if (frame.isNull())
            return GST_FLOW_OK;
        ++shown;
        // Only the first frame since the last take schedules a delivery; later ones replace it, so
        // at most one queued call waits.
        if (newest.offer(frame))
            QMetaObject::invokeMethod(q, [this] { deliver(); }, Qt::QueuedConnection);
        return GST_FLOW_OK;
    }

    void deliver()
    {
        const QImage frame = newest.take();
        if (!frame.isNull())
            emit q->frameReady(frame);
    }

    // Runs on whichever thread posts the message. Returning DROP for every message means nothing
    // else ever reads this bus.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        const auto type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
            QString text;
            if (type == GST_MESSAGE_ERROR) {
                text = gst::errorText(message);
                qCWarning(lcVideo) << "playback:" << text;
                QMutexLocker lock(&self->errorMutex);
                self->error = text;
            }
            // The generation is taken now and compared on the window's thread, so a report queued
            // before a stop or another open is ignored.
            const int gen = self->generation;
            QMetaObject::invokeMethod(
                self->q,
                [self, gen, text] {
                    if (gen != self->generation)
                        return;
                    if (text.isEmpty())
                        emit self->q->finished();
                    else
                        emit self->q->failed(text);
                },
                Qt::QueuedConnection);
        }
        return GST_BUS_DROP;
    }

    bool seekWith(double newRate, gint64 positionNs)
    {
        if (!pipeline)
            return false;
        const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        // Forward: from the position to the end. Reverse (negative rate): the segment runs from 0
        // to the position, and playback walks back from there.
        if (newRate > 0)
            return gst_element_seek(pipeline.get(), newRate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, positionNs,
                                    GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        return gst_element_seek(pipeline.get(), newRate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                GST_SEEK_TYPE_SET, positionNs);
    }

    gint64 position() const
    {
        gint64 pos = 0;
        if (!pipeline || !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &pos))
            return 0;
        return pos;
    }

    void teardown()
    {
        if (pipeline) {
            // Stopped and stripped of the bus handler before the reference goes, so no bus
            // callback reaches this Impl afterwards.
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
            gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        }
        pipeline.reset();
        // A queued deliver then finds a null frame and emits nothing.
        newest.clear();
        ++generation;
        // The next open starts forward at normal speed and not paused.
        rate = 1.0;
        paused = false;
    }
};

Player::Player(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

Player::~Player()
{
    d->teardown();
}

bool Player::open(const QString &path)
{
    // The earlier pipeline is torn down and its error cleared even when this open then fails.
    stop();
    {
        QMutexLocker lock(&d->errorMutex);
        d->error.clear();
    }
    if (!gst::ensureInitialised() || !QFileInfo::exists(path))
        return false;
    // Decoded through avidemux/decodebin; the sink keeps to the clock so the speed is real.
    const QString text = QStringLiteral("filesrc name=src ! decodebin ! videoconvert ! video/x-raw,format=%1"
                                        " ! appsink name=sink max-buffers=1 drop=false sync=true")
                             .arg(QLatin1String(gst::FrameFormat));
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(text.toUtf8().constData(), &raw));
    gst::ErrorPtr err(raw);
    if (!pipeline || err)
        return false;
    gst::ElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
    gst::ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    // The path is set as a property rather than written into the parsed text, so it needs no
    // quoting; encodeName gives the file system's byte form.
    g_object_set(src.get(), "location", QFile::encodeName(path).constData(), nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) { return static_cast<Impl *>(data)->onSample(s); };
    // The callbacks and the bus handler get the Impl, which lives as long as the Player.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, d.get(), nullptr);
    gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &Impl::onBusMessage, d.get(), nullptr);
    d->pipeline = std::move(pipeline);
    d->path = path;
    d->shown = 0;
    // Prerolled first, so that a file that cannot be decoded is refused here.
    gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
    // Only an outright failure refuses the file; if the preroll is still running after 10 s, the
    // preroll pull below waits up to 10 s more.
    if (gst_element_get_state(d->pipeline.get(), nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_FAILURE) {
        d->teardown();
        return false;
    }
    // A file that ends before its first picture (headers only) prerolls too, and would play as
    // a black view.
    gst::SamplePtr first(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
    if (!first) {
        d->teardown();
        QMutexLocker lock(&d->errorMutex);
        d->error = QStringLiteral("the file holds no picture");
        return false;
    }
    play();
    return true;
}

void Player::stop()
{
    d->teardown();
}

void Player::play()
{
    if (!d->pipeline)
        return;
    gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
    d->paused = false;
}

void Player::pause()
{
    if (!d->pipeline)
        return;
    gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
    d->paused = true;
}

bool Player::setRate(double rate)
{
    // A rate of 0 would halt playback, so it is refused.
    if (!d->pipeline || rate == 0)
        return false;
    // Waits up to 5 s for a pending state change, so the position query and the seek act on a
    // settled pipeline.
    gst_element_get_state(d->pipeline.get(), nullptr, nullptr, 5 * GST_SECOND);
    if (!d->seekWith(rate, d->position()))
        return false;
    d->rate = rate;
    if (!d->paused)
        gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
    return true;
}

bool Player::seek(qint64 ms)
{
    if (!d->pipeline)
        return false;
    gst_element_get_state(d->pipeline.get(), nullptr, nullptr, 5 * GST_SECOND);
    const gint64 duration = durationMs();
    // With a known duration of 60000, seek(75000) goes to 60000 and seek(-1) to 0.
    const qint64 clamped = std::clamp<qint64>(ms, 0, duration > 0 ? duration : ms);
    // Keeps the current rate, so reverse playback stays reverse after a seek.
    return d->seekWith(d->rate, clamped * GST_MSECOND);
}

bool Player::isOpen() const { return d->pipeline != nullptr; }

QString Player::lastError() const
{
    QMutexLocker lock(&d->errorMutex);
    return d->error;
}
bool Player::isPaused() const { return d->paused; }
double Player::rate() const { return d->rate; }
QString Player::fileName() const { return d->path; }
// 0 when there is no pipeline or the position query fails.
qint64 Player::positionMs() const { return d->position() / GST_MSECOND; }

qint64 Player::durationMs() const
{
    gint64 duration = 0;
    if (!d->pipeline || !gst_element_query_duration(d->pipeline.get(), GST_FORMAT_TIME, &duration))
        return 0;
    return duration / GST_MSECOND;
}

quint64 Player::framesShown() const { return d->shown; }

} // namespace video
