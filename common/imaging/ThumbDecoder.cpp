#include "common/imaging/ThumbDecoder.h"

#include "platform/imaging/DecodeLimits.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/Resolution.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

void logRefused(const QString &path, QSize size)
{
    qCWarning(lcImaging).noquote() << "not decoded:" << path << "is" << size.width() << "x"
                                   << size.height() << "pixels, above the limit of"
                                   << imaging::MaxDecodePixels;
}

// What the callers keep: at most twice the picture fitted in the box, so a decoder that could
// only reduce in coarse steps (or not at all) never leaves a large picture behind.
QImage bounded(const QImage &image, QSize target)
{
    if (image.isNull() || !target.isValid() || target.isEmpty())
        return image;
    const QSize limit = imaging::fittedSize(image.size(), target * 2);
    if (limit == image.size())
        return image;
    return image.scaled(limit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage DecodeScaledImage(const QString &path, QSize target, QSize *originalSize)
{
    if (originalSize)
        *originalSize = QSize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > imaging::MaxImageFileBytes) {
        qCWarning(lcImaging).noquote() << "not decoded:" << path << "is" << file.size() << "bytes";
        return {};
    }
    QByteArray data = file.readAll();
    file.close();

    QSize size;
    QImage image = imaging::decodeJpeg(data, target, nullptr, &size);
    if (!size.isValid()) {
        // Not a JPEG whatever its name says: Qt's reader, by content, with its allocation limit
        // and the reduction done while reading where the format allows it.
        imaging::limitImageReaders();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        size = reader.size();
        if (!imaging::exceedsPixelLimit(size)) {
            const QSize fit = imaging::fittedSize(size, target);
            if (size.isValid() && fit != size)
                reader.setScaledSize(fit);
            image = reader.read();
            // Qt's readers set a resolution only where the file states one; otherwise the
            // picture has the screen's, which is none of the picture's.
            const QImage fresh(1, 1, QImage::Format_RGB32);
            const bool stated = image.dotsPerMeterX() != fresh.dotsPerMeterX()
                                || image.dotsPerMeterY() != fresh.dotsPerMeterY();
            if (!image.isNull())
                imaging::setStatedResolution(image, stated ? imaging::dotsPerInch(image) : QSizeF());
        }
    }
    if (imaging::exceedsPixelLimit(size)) {
        logRefused(path, size);
        return {};
    }
    if (image.isNull())
        return {};
    if (originalSize)
        *originalSize = size.isValid() ? size : image.size();
    return bounded(image, target);
}

QImage FitImage(const QImage &image, QSize box)
{
    if (image.isNull() || box.isEmpty())
        return image;
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage PlaceholderThumbnail(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xE8, 0xE8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 2));
    const QRectF frame = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    painter.drawRect(frame);
    // A crossed-out picture: a file is there, its picture is not shown.
    const QPointF c = frame.center();
    const qreal r = std::min(frame.width(), frame.height()) / 5;
    painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    return image;
}
