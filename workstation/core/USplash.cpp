#include "workstation/core/USplash.h"

#include "platform/imaging/Jpeg.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TFrmSplash::TFrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowTitle(QStringLiteral("启动画面"));
    setCursor(Qt::PointingHandCursor);
    m_picture = picture();
    setFixedSize(m_picture.size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QPixmap TFrmSplash::picture()
{
    // Drawn when the program is built (tools/splashpicture): decoding it costs a fraction of
    // drawing the gradients and the large characters at every start.
    QFile file(QStringLiteral(":/splash/splash.jpg"));
    const QImage image = file.open(QIODevice::ReadOnly) ? imaging::decodeJpeg(file.readAll()) : QImage();
    if (image.isNull()) {
        QPixmap blank(813, 626);
        blank.fill(Qt::white);
        return blank;
    }
    return QPixmap::fromImage(image);
}

void TFrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
