#pragma once

// Frame conversion for the implementation files of this folder only.

#include <gst/gst.h>

#include <QImage>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace video::gst {

// Frames travel as BGRA/BGRx bytes, which is QImage's 32-bit layout on little-endian machines.
inline constexpr const char *FrameFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB";

// A deep copy of the sample's picture as an RGB32 image; null when the sample is not raw video
// that can be mapped.
QImage copyFrame(GstSample *sample);

// The newest frame waiting for the user-interface thread: one that arrives before the last was
// taken replaces it, so frames are never queued.
class NewestFrame
{
public:
    // Pipeline thread. True when the caller must schedule a take() (none is pending).
    bool offer(const QImage &frame)
    {
        QMutexLocker lock(&m_mutex);
        m_frame = frame;
        return !std::exchange(m_pending, true);
    }
    // User-interface thread; null when the frame was cleared.
    QImage take()
    {
        QMutexLocker lock(&m_mutex);
        m_pending = false;
        return m_frame;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_frame = QImage();
    }

private:
    QMutex m_mutex;
    QImage m_frame;
    bool m_pending = false;
};

} // namespace video::gst
