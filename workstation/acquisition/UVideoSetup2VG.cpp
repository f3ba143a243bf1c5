/*
 * Dialog with four sliders for brightness, contrast, hue and saturation; every slider change goes
 * through applyPicture, so the view follows the sliders live. showFor records the values it opens
 * with, sets the sliders without signals and runs the dialog modally. reject, which Cancel, Esc
 * and the close box all reach, reapplies those recorded values. OK applies and stores the slider
 * values, and the default button applies and stores zeros; both accept. An unset callback makes
 * its step a no-op.
 */
#include "workstation/acquisition/UVideoSetup2VG.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Symmetric range: 128 gives -128..128 with a tick every 32, and 50 gives a tick every 12 because
// of integer division.
QSlider *bar(QWidget *parent, const char *name, int range)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(-range, range);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(range / 4);
    s->setMinimumWidth(260);
    return s;
}

QToolButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(90, 28);
    return b;
}

} // namespace

TFrmVideoSetup2VG::TFrmVideoSetup2VG(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmVideoSetup2VG"));
    setWindowTitle(QStringLiteral("视频效果设置"));
    auto *form = new QFormLayout;
    TBrightness = bar(this, "TBrightness", 128);
    TContrast = bar(this, "TContrast", 128);
    TBHue = bar(this, "TBHue", 50);
    TBSat = bar(this, "TBSat", 50);
    form->addRow(QStringLiteral("亮度："), TBrightness);
    form->addRow(QStringLiteral("对比度："), TContrast);
    form->addRow(QStringLiteral("色度："), TBHue);
    form->addRow(QStringLiteral("饱和度："), TBSat);
    // All four sliders share one slot, which sends all four current values, not just the one that
    // moved.
    for (QSlider *s : {TBrightness, TContrast, TBHue, TBSat})
        connect(s, &QSlider::valueChanged, this, &TFrmVideoSetup2VG::TBrightnessChange);

    sbOK = button(this, "sbOK", QStringLiteral("确定(&O)"));
    sbCancel = button(this, "sbCancel", QStringLiteral("取消(&C)"));
    sbUseDefault = button(this, "sbUseDefault", QStringLiteral("恢复默认(&D)"));
    connect(sbOK, &QToolButton::clicked, this, &TFrmVideoSetup2VG::sbOKClick);
    connect(sbCancel, &QToolButton::clicked, this, &TFrmVideoSetup2VG::sbCancelClick);
    connect(sbUseDefault, &QToolButton::clicked, this, &TFrmVideoSetup2VG::sbUseDefaultClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sbUseDefault);
    buttons->addStretch(1);
    buttons->addWidget(sbOK);
    buttons->addWidget(sbCancel);

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
}

int TFrmVideoSetup2VG::showFor(const Picture &current)
{
    // Must be set before exec so that reject can restore it.
    FSavedPicture = current;
    setBars(current);
    return exec();
}

void TFrmVideoSetup2VG::setBars(const Picture &values)
{
    // Quietly: opening the screen does not touch the picture.
    const QSignalBlocker b0(TBrightness), b1(TContrast), b2(TBHue), b3(TBSat);
    // Indexes follow Picture: 0 brightness, 1 contrast, 2 hue, 3 saturation.
    TBrightness->setValue(values[0]);
    TContrast->setValue(values[1]);
    TBHue->setValue(values[2]);
    TBSat->setValue(values[3]);
}

TFrmVideoSetup2VG::Picture TFrmVideoSetup2VG::bars() const
{
    return {TBrightness->value(), TContrast->value(), TBHue->value(), TBSat->value()};
}

void TFrmVideoSetup2VG::TBrightnessChange()
{
    if (applyPicture)
        applyPicture(bars());
}

void TFrmVideoSetup2VG::sbOKClick()
{
    if (applyPicture)
        applyPicture(bars());
    if (storePicture)
        storePicture(bars());
    accept();
}

void TFrmVideoSetup2VG::sbCancelClick()
{
    reject();
}

void TFrmVideoSetup2VG::reject()
{
    if (applyPicture)
        applyPicture(FSavedPicture);
    // The restore comes before the close; accept does not pass through reject, so OK and default
    // keep their values.
    QDialog::reject();
}

void TFrmVideoSetup2VG::sbUseDefaultClick()
{
    // The sliders are set without signals, so the picture is applied once with all four zeros
    // rather than once per slider.
    setBars({0, 0, 0, 0});
    if (applyPicture)
        applyPicture({0, 0, 0, 0});
    if (storePicture)
        storePicture({0, 0, 0, 0});
    accept();
}
