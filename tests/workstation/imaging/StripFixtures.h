#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace testing {

// A JPEG file of the given size with a little drawing on it, so the decoder has real content.
inline bool writeJpeg(const QString &path, QSize size, QColor color = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::yellow);
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(4, 4, -4, -4));
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "JPG", 80);
}

} // namespace testing
