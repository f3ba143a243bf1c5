/*
 * Lets a caller block until a pipeline ends while checking that it still moves. An Activity's
 * buffer probe counts buffers and bytes and keeps the newest timestamp on the streaming thread.
 * waitForEnd polls the bus, the cancel flag, the time limit and those counters in turn, and turns
 * them into percents for the caller's progress callback.
 */
#include "platform/video/GstWait.h"

#include "platform/video/GstOwners.h"

#include <QElapsedTimer>

#include <algorithm>

namespace video::gst {

namespace {

// How long a pipeline may go without moving a buffer before it counts as stuck. A rewrite reads
// a file as fast as the disk gives it, so a minute without a buffer is no slow disk.
constexpr qint64 StuckMs = 60 * 1000;
// How often the bus is looked at between messages.
constexpr GstClockTime PollInterval = 200 * GST_MSECOND;

GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *self = static_cast<Activity *>(data);
    // Runs on the streaming thread while waitForEnd reads the same fields from another, hence the
    // atomics.
    ++self->buffers;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer)
        self->bytes += qint64(gst_buffer_get_size(buffer));
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const qint64 pts = qint64(GST_BUFFER_PTS(buffer));
        qint64 seen = self->newestPtsNs;
        // A lock-free maximum: it retries only while this timestamp is still newer, since a failed
        // compare_exchange_weak reloads seen.
        while (pts > seen && !self->newestPtsNs.compare_exchange_weak(seen, pts)) {
        }
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void Activity::watch(GstPad *pad)
{
    if (pad)
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &countBuffer, this, nullptr);
}

QString errorText(GstMessage *message)
{
    GError *raw = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &raw, &debug);
    ErrorPtr err(raw);
    GCharPtr dbg(debug);
    return QString::fromUtf8(err ? err->message : "unknown error");
}

QString waitForEnd(GstElement *pipeline, const Activity &activity, const RewriteControl &control, qint64 durationNs)
{
    BusPtr bus(gst_element_get_bus(pipeline));
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    quint64 seen = activity.buffers;
    // -2 is never a real percent, so the first call always reports, even an unknown -1.
    int told = -2;
    const auto tell = [&](int percent) {
        if (control.progress && percent != told)
            control.progress(told = percent);
    };
    const qint64 expectedBytes = activity.expectedBytes;
    const bool known = durationNs > 0 || expectedBytes > 0;
    const auto percentNow = [&] {
        // e.g. newest timestamp 30 s of 120 s gives 25. It is capped at 99, so 100 comes only at
        // end-of-stream; with neither duration nor expected bytes the result is -1.
        if (durationNs > 0)
            return int(std::clamp<qint64>(std::max<qint64>(activity.newestPtsNs, 0) * 100 / durationNs, 0, 99));
        return expectedBytes > 0 ? int(std::clamp<qint64>(activity.bytes * 100 / expectedBytes, 0, 99)) : -1;
    };
    tell(percentNow());
    for (;;) {
        // Checked before each wait, so a cancel is seen within one poll interval.
        if (control.cancel && control.cancel->load())
            return QStringLiteral("cancelled");
        MessagePtr message(gst_bus_timed_pop_filtered(bus.get(), PollInterval,
                                                      GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (message) {
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
                return errorText(message.get());
            // When progress was unknown it stays -1 at the end rather than jumping to 100.
            if (known)
                tell(100);
            return {};
        }
        if (control.timeLimitMs > 0 && total.elapsed() > control.timeLimitMs)
            return QStringLiteral("the file was not finished in time");
        const quint64 now = activity.buffers;
        if (now != seen) {
            seen = now;
            quiet.restart();
        } else if (quiet.elapsed() > StuckMs) {
            return QStringLiteral("the pipeline stopped moving");
        }
        tell(percentNow());
    }
}

} // namespace video::gst
