/*
 * Implements the brightness/contrast dialog: the source on the left, the result on the right, and
 * two sliders from -100 to 100. Either slider rebuilds the preview from scratch. The caller reads
 * brightness() and contrast() after Accepted and applies the same steps itself.
 */
#include "common/imaging/UImgBCSetup.h"

#include "common/imaging/ImageEditDocument.h"
#include "common/imaging/PreviewPair.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TFrmImgBCSetup::TFrmImgBCSetup(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("图像亮度、对比度设置"));
    auto *root = new QVBoxLayout(this);
    // Builds two 240×180 panes: imgSRC shows the source and imgEDest shows the result.
    root->addLayout(BuildPreviewPair(this, QSize(240, 180), imgSRC, imgEDest));

    auto *bars = new QGridLayout;
    TBrightness = new QSlider(Qt::Horizontal, this);
    TBrightness->setObjectName(QStringLiteral("TBrightness"));
    TContrast = new QSlider(Qt::Horizontal, this);
    TContrast->setObjectName(QStringLiteral("TContrast"));
    for (QSlider *s : {TBrightness, TContrast}) {
        s->setRange(-100, 100);
        // The values are set before the connections are made, so construction builds no preview
        // from an empty source.
        s->setValue(0);
        s->setTickPosition(QSlider::NoTicks);
        // Both sliders call the same handler, so moving either one recomputes the preview from
        // both current values.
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
    m_source = PreviewSource(picture);
    ShowFitted(imgSRC, m_source);
    // The right pane shows the current slider values at once, before any slider moves.
    TBrightnessChange();
}

void TFrmImgBCSetup::TBrightnessChange()
{
    // The same two steps the editor takes on OK, on a document of the preview's own.
    ImageEditDocument doc;
    // Each change starts from m_source in a new document, so slider moves never pile up. For
    // example, brightness 20 and then 30 gives +30 per channel, not +50.
    doc.load(m_source);
    doc.addOffsets(brightness(), brightness(), brightness());
    doc.applyContrast(contrast());
    m_preview = doc.picture();
    ShowFitted(imgEDest, m_preview);
}
