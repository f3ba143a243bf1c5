#include "workstation/core/USplash.h"

#include "platform/imaging/Jpeg.h"

#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

QImage decodePicture()
{
    // Drawn when the program is built (tools/splashpicture): decoding it costs a fraction of
    // drawing the gradients and the large characters at every start.
    QFile file(QStringLiteral(":/splash/splash.jpg"));
    const QImage image = file.open(QIODevice::ReadOnly) ? imaging::decodeJpeg(file.readAll()) : QImage();
    if (!image.isNull())
        return image;
    QImage blank(813, 626, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

QFuture<QImage> &preparedPicture()
{
    static QFuture<QImage> picture;
    return picture;
}

} // namespace

TFrmSplash::TFrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowTitle(QStringLiteral("启动画面"));
    setCursor(Qt::PointingHandCursor);
    // The picture covers the whole window: nothing is painted underneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_picture = picture();
    setFixedSize(m_picture.size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFrmSplash::preparePicture()
{
    preparedPicture() = QtConcurrent::run(decodePicture);
}

QImage TFrmSplash::picture()
{
    const QFuture<QImage> prepared = std::exchange(preparedPicture(), QFuture<QImage>());
    return prepared.isValid() ? prepared.result() : decodePicture();
}

void TFrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    m_painted = true;
}
