/*
 * Decodes the single video frame shown at a given millisecond offset into a QImage, using a
 * GStreamer pipeline that decodes the file, converts to 32-bit BGRx and ends in an app sink. The
 * pipeline is paused so it prerolls, seeked accurately to the time, and paused again until the
 * sink holds the frame at that position. The frame is then mapped, copied into an owned image and
 * unmapped, and the pipeline and its elements are released. Any failure along the way yields a
 * null QImage.
 */
#include "tests/support/VideoFrames.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace testing {

QImage VideoFrameAt(const QString &path, qint64 ms)
{
    // GStreamer is initialised only on the first call in a process; if initialisation fails, the
    // result is a null image.
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        return {};
    if (!QFileInfo::exists(path))
        return {};
    // BGRx keeps the bytes in the order QImage::Format_RGB32 expects on little-endian machines.
    // sync=false lets the sink take frames without waiting on the clock.
    GstElement *pipeline = gst_parse_launch(
        "uridecodebin name=src ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false", nullptr);
    if (!pipeline)
        return {};
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(src, "uri", uri.constData(), nullptr);
    QImage image;
    // Going to PAUSED prerolls the pipeline, and the state query blocks up to 10 s until that
    // completes. The seek target is in nanoseconds, so ms = 1500 becomes 1 500 000 000. The second
    // wait lets the flushed pipeline preroll again at the new position.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS
        && gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   ms * GST_MSECOND)
        && gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS) {
        // After the seek, the preroll sample is the frame at the requested time.
        if (GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 5 * GST_SECOND)) {
            GstVideoInfo info;
            GstVideoFrame frame;
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
                && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
                // QImage only wraps the mapped memory at its stride, so copy() takes an owned
                // image before the unmap frees it.
                image = QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                               GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                               GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32)
                            .copy();
                gst_video_frame_unmap(&frame);
            }
            gst_sample_unref(sample);
        }
    }
    // The pipeline is set to NULL before the unref so that the decoder releases its resources; src
    // and sink are unreffed because gst_bin_get_by_name returned new references.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return image;
}

} // namespace testing
