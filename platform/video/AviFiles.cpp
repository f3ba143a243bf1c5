#include "platform/video/AviFiles.h"

#include "platform/system/Files.h"
#include "platform/video/GstOwners.h"
#include "platform/video/GstWait.h"

#include <gst/pbutils/pbutils.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QtEndian>

#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

// A compressed file may end this much before its original (the last frame's length).
constexpr qint64 DurationToleranceMs = 500;

// Rewrites an AVI's pictures through `video` (text between the demuxer and the writer) and keeps
// its sound as it is. The writer waits for every stream it was given, so the sound branch is
// there only when the file has sound.
QString aviRewrite(const QString &video, bool withAudio)
{
    // The writer's pads are named: a queue or identity in front of it cannot tell which it needs.
    return QStringLiteral("filesrc name=src ! avidemux name=d d.video_0 ! queue name=pictures ! %1 ! queue"
                          " ! mux.video_0%2 avimux name=mux ! filesink name=sink")
        .arg(video, withAudio ? QStringLiteral(" d.audio_0 ! queue ! mux.audio_0") : QString());
}

// Runs a file-to-file pipeline to its end; empty on success.
QString runToEnd(const QString &description, const QString &from, const QString &to, const RewriteControl &control,
                 qint64 durationMs)
{
    if (!gst::ensureInitialised())
        return QStringLiteral("GStreamer is not available");
    gst::Activity activity; // outlives the pipeline, which feeds it
    // Without a length (an unfinished file) the pictures' bytes against the file's tell how far
    // the rewrite is; the headers and any sound make the difference.
    if (durationMs <= 0)
        activity.expectedBytes = QFileInfo(from).size();
    GError *raw = nullptr;
    gst::PipelinePtr pipeline(gst_parse_launch(description.toUtf8().constData(), &raw));
    gst::ErrorPtr err(raw);
    if (!pipeline || err)
        return QString::fromUtf8(err ? err->message : "cannot build the pipeline");
    gst::ElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
    gst::ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    gst::ElementPtr pictures(gst_bin_get_by_name(GST_BIN(pipeline.get()), "pictures"));
    g_object_set(src.get(), "location", QFile::encodeName(from).constData(), nullptr);
    g_object_set(sink.get(), "location", QFile::encodeName(to).constData(), nullptr);
    gst::Owner<GstPad> pad(gst_element_get_static_pad(pictures.get(), "sink"));
    activity.watch(pad.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("cannot read %1").arg(from);
    return gst::waitForEnd(pipeline.get(), activity, control, durationMs > 0 ? durationMs * GST_MSECOND : -1);
}

// Rewrites `path` through `description` (elements named src, pictures and sink) into the scratch
// file beside it; once `verify` accepts the scratch file (empty answer), it takes the original's
// place in one rename. The original stays when anything fails.
QString rewrite(const QString &path, const QString &description, const RewriteControl &control, qint64 durationMs,
                const std::function<QString(const QString &)> &verify)
{
    const QString scratch = RewriteScratchFile(path);
    QFile::remove(scratch);
    // Owner-only like the clip it replaces; the sink keeps the mode of a file it opens.
    QString error = sys::PrepareOwnerOnlyFile(scratch) ? QString() : QStringLiteral("cannot write %1").arg(scratch);
    if (error.isEmpty())
        error = runToEnd(description, path, scratch, control, durationMs);
    if (error.isEmpty())
        error = verify(scratch);
    if (error.isEmpty() && !sys::FlushToDisk(scratch))
        error = QStringLiteral("cannot write %1 to the disk").arg(scratch);
    if (error.isEmpty()) {
        // rename() replaces the name in one step: the name always holds a whole file.
        if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) != 0)
            error = QStringLiteral("cannot replace %1").arg(path);
    }
    QFile::remove(scratch);
    return error;
}

} // namespace

QString RewriteScratchFile(const QString &path)
{
    return path + QStringLiteral(".part");
}

bool AviIsUnfinished(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return false;
    // A finished file is a chain of RIFF chunks: the first holds the headers, each further one
    // (a file past 1 GiB) is a "RIFF … AVIX" that starts exactly where the one before ends by
    // its stated size, and the last ends with the file. A writer that stopped early left the
    // placeholder size of the chunk it was writing (for the first one, its headers alone), so
    // its stated end is not where the next chunk or the file ends.
    const qint64 size = file.size();
    qint64 at = 0;
    for (;;) {
        const quint32 declared = qFromLittleEndian<quint32>(head.constData() + 4);
        const qint64 end = at + 8 + qint64(declared);
        if (end == size || (end + 1 == size && (declared & 1)))
            return false;
        // Chunks are padded to an even length.
        const qint64 next = end + (declared & 1);
        if (next + 12 > size || !file.seek(next))
            return true;
        head = file.read(12);
        if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVIX")
            return true;
        at = next;
    }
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

bool AviVideoIsRaw(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The picture stream's format ("strf" after the "strh" of type "vids") names its compression
    // 16 bytes into its bitmap header: none, or one of the plain pixel layouts a writer stores
    // uncompressed pictures in.
    const QByteArray head = file.read(64 * 1024);
    for (qsizetype at = head.indexOf("strh"); at >= 0; at = head.indexOf("strh", at + 4)) {
        if (head.mid(at + 8, 4) != "vids")
            continue;
        const qsizetype format = head.indexOf("strf", at + 8);
        if (format < 0 || format + 8 + 20 > head.size())
            return false;
        const QByteArray compression = head.mid(format + 8 + 16, 4);
        static const QList<QByteArray> raw{QByteArray(4, '\0'), "I420", "IYUV", "YV12", "YUY2", "UYVY", "YVYU",
                                           "Y800", "NV12", "NV21", "DIB "};
        return raw.contains(compression);
    }
    return false;
}

bool RepairAvi(const QString &path, QString *error, const RewriteControl &control)
{
    const QString why = rewrite(path, aviRewrite(QStringLiteral("identity"), AviHasAudio(path)), control, -1,
                                [&](const QString &scratch) {
                                    // A file of headers only would take the place of one that
                                    // may yet be read some other way.
                                    return MediaDurationMs(scratch) > 0
                                               ? QString()
                                               : QStringLiteral("nothing could be read from %1").arg(path);
                                });
    if (error)
        *error = why;
    if (!why.isEmpty())
        qCWarning(lcVideo) << "cannot repair" << path << why;
    return why.isEmpty();
}

bool CompressAvi(const QString &path, const QString &encoder, QString *error, const RewriteControl &control)
{
    const qint64 duration = MediaDurationMs(path);
    const QString why = rewrite(
        path, aviRewrite(QStringLiteral("videoconvert ! ") + encoder, AviHasAudio(path)), control, duration,
        [&](const QString &scratch) {
            if (AviIsUnfinished(scratch))
                return QStringLiteral("the compressed file was not finished");
            const qint64 compressed = MediaDurationMs(scratch);
            if (compressed <= 0 || (duration > 0 && compressed < duration - DurationToleranceMs))
                return QStringLiteral("the compressed file plays %1 ms of %2").arg(compressed).arg(duration);
            return QString();
        });
    if (error)
        *error = why;
    if (!why.isEmpty())
        qCWarning(lcVideo) << "cannot compress" << path << why;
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
