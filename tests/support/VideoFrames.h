#pragma once

#include <QImage>
#include <QString>

namespace testing {

// The picture of a video file at `ms` milliseconds (the frame shown then), decoded the way a
// player decodes it, as RGB32; null when the file cannot be read there.
QImage VideoFrameAt(const QString &path, qint64 ms);

} // namespace testing
