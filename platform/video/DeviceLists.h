#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace video {

// The frame sizes to offer for a device that announces a range (from `min` to `max` in steps of
// `step`) instead of a list: the common capture sizes that lie in the range and on its steps,
// with the range's ends, smallest first. A stored size such as 640 × 480 is then one of the
// device's sizes and is asked for as it is.
QList<QSize> SizesInRange(QSize min, QSize max, QSize step);

// The device's own format code (a V4L2 four-character code from `deviceFormats`) for a stored
// format name, which may be such a code or the name the settings screens of older installations
// wrote ("YUY2", "I420", "RGB24", "MJPG" …), in any case. Empty when the device has no such
// format: the device then chooses.
QString DeviceFormatFor(const QString &stored, const QStringList &deviceFormats);

} // namespace video
