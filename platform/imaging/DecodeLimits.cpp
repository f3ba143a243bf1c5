#include "platform/imaging/DecodeLimits.h"

#include <QImageReader>

#include <algorithm>

Q_LOGGING_CATEGORY(lcImaging, "tarnix.imaging", QtWarningMsg)

namespace imaging {

QSize fittedSize(QSize picture, QSize box)
{
    if (!picture.isValid() || picture.isEmpty() || !box.isValid() || box.isEmpty())
        return picture;
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // In 64 bits: a width times a height of a large picture overflows an int.
    const qint64 w = picture.width(), h = picture.height();
    qint64 fw = box.width(), fh = fw * h / w;
    if (fh > box.height()) {
        fh = box.height();
        fw = fh * w / h;
    }
    return QSize(int(std::max<qint64>(1, fw)), int(std::max<qint64>(1, fh)));
}

void limitImageReaders()
{
    static const bool done = [] {
        QImageReader::setAllocationLimit(ReaderAllocationLimitMiB);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
// A program that links the picture layer has the reader's limit before its first picture, whoever
// reads it (report pictures included), not only after the first thumbnail.
const bool readersLimited = (limitImageReaders(), true);
} // namespace

} // namespace imaging
