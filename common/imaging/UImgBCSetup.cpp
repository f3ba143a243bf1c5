#include "common/imaging/UImgBCSetup.h"

#include "common/imaging/ImageEditDocument.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
QLabel *picture(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(240, 180);
    return label;
}
} // namespace

TFrmImgBCSetup::TFrmImgBCSetup(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("图像亮度、对比度设置"));
    auto *root = new QVBoxLayout(this);
    auto *pictures = new QHBoxLayout;
    auto *src = new QGroupBox(QStringLiteral("原图"), this);
    (new QVBoxLayout(src))->addWidget(imgSRC = picture("imgSRC", src));
    auto *dst = new QGroupBox(QStringLiteral("效果图"), this);
    (new QVBoxLayout(dst))->addWidget(imgEDest = picture("imgEDest", dst));
    pictures->addWidget(src);
    pictures->addWidget(dst);
    root->addLayout(pictures);

    auto *bars = new QGridLayout;
    TBrightness = new QSlider(Qt::Horizontal, this);
    TBrightness->setObjectName(QStringLiteral("TBrightness"));
    TContrast = new QSlider(Qt::Horizontal, this);
    TContrast->setObjectName(QStringLiteral("TContrast"));
    for (QSlider *s : {TBrightness, TContrast}) {
        s->setRange(-100, 100);
        s->setValue(0);
        s->setTickPosition(QSlider::NoTicks);
        connect(s, &QSlider::valueChanged, this, &TFrmImgBCSetup::TBrightnessChange);
    }
    TContrast->setPageStep(1);
    bars->addWidget(new QLabel(QStringLiteral("亮度："), this), 0, 0);
    bars->addWidget(TBrightness, 0, 1);
    bars->addWidget(new QLabel(QStringLiteral("对比度："), this), 1, 0);
    bars->addWidget(TContrast, 1, 1);
    root->addLayout(bars);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sbExit = new QPushButton(QStringLiteral("保存退出"), this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbDefault = new QPushButton(QStringLiteral("取消退出"), this);
    sbDefault->setObjectName(QStringLiteral("sbDefault"));
    buttons->addWidget(sbExit);
    buttons->addWidget(sbDefault);
    root->addLayout(buttons);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(sbDefault, &QPushButton::clicked, this, &QDialog::reject);
}

int TFrmImgBCSetup::brightness() const { return TBrightness->value(); }
int TFrmImgBCSetup::contrast() const { return TContrast->value(); }

void TFrmImgBCSetup::setSource(const QImage &picture)
{
    m_source = picture.isNull() ? QImage()
                                : picture.scaled(QSize(320, 240).boundedTo(picture.size()),
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgSRC->setPixmap(QPixmap::fromImage(
        m_source.scaled(imgSRC->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    TBrightnessChange();
}

void TFrmImgBCSetup::TBrightnessChange()
{
    // The same two steps the editor takes on OK, on a document of the preview's own.
    ImageEditDocument doc;
    doc.load(m_source);
    doc.addOffsets(brightness(), brightness(), brightness());
    doc.applyContrast(contrast());
    m_preview = doc.picture();
    imgEDest->setPixmap(QPixmap::fromImage(
        m_preview.scaled(imgEDest->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
