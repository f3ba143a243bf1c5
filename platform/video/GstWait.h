#pragma once

// Waiting for a pipeline to end, for the implementation files of this folder only.

#include "platform/video/AviFiles.h"

#include <gst/gst.h>

#include <QString>

#include <atomic>

namespace video::gst {

// Counts the buffers that pass a pad and keeps the newest picture time seen there; a pipeline
// whose counter stands still is stuck. Must outlive the pipeline it watches.
struct Activity
{
    std::atomic<quint64> buffers{0};
    std::atomic<qint64> newestPtsNs{-1};
    std::atomic<qint64> bytes{0};
    // The bytes the watched pad is to see in all, when the picture times cannot tell how far the
    // work is (a file whose length was never written): progress then follows the bytes.
    qint64 expectedBytes = 0;

    // Adds a probe on `pad` that feeds this.
    void watch(GstPad *pad);
};

// The text of an error message.
QString errorText(GstMessage *message);

// Waits for end-of-stream or an error on the pipeline's bus; empty when the stream ended. It
// gives up when `control` cancels, when its time limit passes, or when `activity` has not moved
// for a minute; `durationNs` (when known, > 0) turns the newest picture time into the progress
// that `control` hears, else the activity's expected bytes do.
QString waitForEnd(GstElement *pipeline, const Activity &activity, const RewriteControl &control,
                   qint64 durationNs = -1);

} // namespace video::gst
