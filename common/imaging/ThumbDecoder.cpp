#include "common/imaging/ThumbDecoder.h"

#include "platform/imaging/Jpeg.h"

#include <QFile>
#include <QImageReader>

QImage DecodeScaledImage(const QString &path, QSize target, QSize *originalSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    file.close();

    QSize jpegSize;
    QImage image = imaging::decodeJpeg(data, target, nullptr, &jpegSize);
    if (jpegSize.isValid()) {
        if (originalSize)
            *originalSize = jpegSize;
        return image;
    }

    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (originalSize)
        *originalSize = size;
    if (size.isValid() && !target.isEmpty()
        && (size.width() > target.width() || size.height() > target.height()))
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatioByExpanding));
    image = reader.read();
    if (image.isNull() && originalSize)
        *originalSize = QSize();
    return image;
}

QImage FitImage(const QImage &image, QSize box)
{
    if (image.isNull() || box.isEmpty())
        return image;
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
