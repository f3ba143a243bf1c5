#include "workstation/imaging/UImgViewer.h"

#include "common/imaging/FittedImageView.h"
#include "common/imaging/ThumbDecoder.h"

#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

TFrmImgViewer::TFrmImgViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImgViewer"));
    setWindowTitle(QStringLiteral("图片预览"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgEn1 = new FittedImageView(this);
    imgEn1->setObjectName(QStringLiteral("imgEn1"));
    imgEn1->setBackground(Qt::white);
    imgEn1->setToolTip(QStringLiteral("按任意键或点击鼠标可关闭全屏预览"));
    layout->addWidget(imgEn1);
    connect(imgEn1, &FittedImageView::clicked, this, &QDialog::accept);
}

bool TFrmImgViewer::loadFile(const QString &path)
{
    const QScreen *screen = this->screen();
    const QSize target = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    const QImage image = DecodeScaledImage(path, target, nullptr);
    imgEn1->setImage(image);
    return !image.isNull();
}

void TFrmImgViewer::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    accept();
}
