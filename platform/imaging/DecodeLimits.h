#pragma once

#include <QLoggingCategory>
#include <QSize>

Q_DECLARE_LOGGING_CATEGORY(lcImaging)

// Bounds on what a picture file may make the program allocate. A header of a few hundred bytes
// may claim 65,535 x 65,535 pixels; a file named ".jpg" may hold any format.
namespace imaging {

// Pictures above this many pixels are refused before anything is allocated for them.
inline constexpr qint64 MaxDecodePixels = 100'000'000;
// Files above this size are not read into memory at all.
inline constexpr qint64 MaxImageFileBytes = 256 * 1024 * 1024;
// What Qt's image reader may allocate for one picture (a picture whose size it cannot tell in
// advance is still stopped by it).
inline constexpr int ReaderAllocationLimitMiB = 256;

inline bool exceedsPixelLimit(QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > MaxDecodePixels;
}

// The picture's size once fitted inside the box (proportions kept, never enlarged, at least one
// pixel each way). An empty or invalid box leaves the size as it is.
QSize fittedSize(QSize picture, QSize box);

// Sets the allocation limit of Qt's image reader for the whole process (done when the program
// starts; callers may repeat it). Safe to call from any thread, any number of times.
void limitImageReaders();

} // namespace imaging
