/*
 * Copies a mapped raw video sample into an image of its own, so the GStreamer buffer can be
 * released.
 */
#include "platform/video/GstFrames.h"

#include <gst/video/video.h>

namespace video::gst {

QImage copyFrame(GstSample *sample)
{
    GstVideoInfo info;
    if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // The view points into the mapped buffer memory, so it is deep-copied before the unmap
    // invalidates that memory.
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

} // namespace video::gst
