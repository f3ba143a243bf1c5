/*
 * Builds the pipeline text of a top-left text overlay, and attaches a buffer probe to its video
 * input that rewrites the text from each buffer's timestamp. The probe owns its SecondsText and
 * frees it when it is removed.
 */
#include "platform/video/GstOverlay.h"

#include "platform/video/GstOwners.h"

namespace video::gst {

namespace {

// Owned by the probe; used only on the streaming thread.
struct SecondsText
{
    GstElement *overlay; // the probe's pad belongs to it: it outlives the probe
    QString textTemplate;
    // -1 so the first buffer, at second 0, already sets the text.
    qint64 shown = -1;
};

GstPadProbeReturn updateText(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *self = static_cast<SecondsText *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    // Whole seconds, truncated: a timestamp of 2.9 s shows 2. The overlay's text is set only when
    // the second changes, not for every picture.
    const qint64 seconds = qint64(GST_BUFFER_PTS(buffer) / GST_SECOND);
    if (seconds != self->shown) {
        self->shown = seconds;
        const QByteArray text = self->textTemplate.arg(seconds).toUtf8();
        g_object_set(self->overlay, "text", text.constData(), nullptr);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

QString topLeftTextOverlay(const char *name, const QString &font)
{
    return QStringLiteral("textoverlay name=%1 halignment=left valignment=top xpad=20 ypad=5 auto-resize=false"
                          " font-desc=\"%2\"")
        .arg(QLatin1String(name), font);
}

void showSecondsOf(GstElement *overlay, const QString &textTemplate)
{
    if (!overlay)
        return;
    Owner<GstPad> pad(gst_element_get_static_pad(overlay, "video_sink"));
    if (!pad)
        return;
    // The local pad reference is released when pad leaves scope, while the probe stays on the pad.
    // The destroy notify deletes the SecondsText when the probe goes.
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &updateText, new SecondsText{overlay, textTemplate},
                      [](gpointer data) { delete static_cast<SecondsText *>(data); });
}

} // namespace video::gst
