/*
 * Builds a modal form that shows a CardParams value in four controls and reads it back. Each size
 * and capture-form entry carries its value as item data (a QSize, or a form and bits pair), so
 * params() gets the choice back without parsing captions. The constructor selects the entries that
 * match the given parameters, and params() passes the result through bounded(), so whatever the
 * controls hold comes back in range.
 */
#include "platform/okcard/CardParamDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace okcard {

namespace {

// Sizes offered in the list; a current size that is not among them is appended by the constructor,
// so it is still shown and kept.
const QSize Sizes[] = {{640, 480}, {720, 576}, {768, 576}, {320, 240}};

struct FormChoice
{
    const char *caption;
    int form;
    int bits;
};
// Two entries share form 4 and differ only in bits; params() reads both values from the item data,
// and bounded() keeps 24 for form 4 and turns any other bits into 32.
const FormChoice Forms[] = {
    {"RGB555（15位彩色）", 3, 15},
    {"RGB565（16位彩色）", 2, 16},
    {"RGB888（24位彩色）", 4, 24},
    {"RGB8888（32位彩色）", 4, 32},
    {"灰度（8位）", 1, 8},
};

// The slider range, -100 to 100, is the same range bounded() clamps brightness and contrast to.
QSlider *levelSlider(int value, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(-100, 100);
    s->setValue(value);
    s->setMinimumWidth(200);
    return s;
}

} // namespace

CardParamDialog::CardParamDialog(const CardParams &params, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CardParamDialog"));
    setWindowTitle(QStringLiteral("采集卡参数设置"));
    auto *form = new QFormLayout;
    cmbSize = new QComboBox(this);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    for (const QSize &s : Sizes) {
        cmbSize->addItem(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()), s);
        if (s == params.size)
            cmbSize->setCurrentIndex(cmbSize->count() - 1);
    }
    // None of the listed sizes matched: the current size is appended and selected, so pressing OK
    // returns it unchanged.
    if (cmbSize->findData(params.size) < 0) {
        cmbSize->addItem(QStringLiteral("%1 x %2").arg(params.size.width()).arg(params.size.height()), params.size);
        cmbSize->setCurrentIndex(cmbSize->count() - 1);
    }
    cmbForm = new QComboBox(this);
    cmbForm->setObjectName(QStringLiteral("cmbForm"));
    // When no entry matches both form and bits, the combo stays on its first entry (the first
    // addItem selects index 0), so OK would turn such parameters into form 3 with 15 bits.
    for (const FormChoice &f : Forms) {
        cmbForm->addItem(QString::fromUtf8(f.caption), QList<QVariant>{f.form, f.bits});
        if (f.form == params.form && f.bits == params.bits)
            cmbForm->setCurrentIndex(cmbForm->count() - 1);
    }
    tbBrightness = levelSlider(params.brightness, this);
    tbBrightness->setObjectName(QStringLiteral("tbBrightness"));
    tbContrast = levelSlider(params.contrast, this);
    tbContrast->setObjectName(QStringLiteral("tbContrast"));
    form->addRow(QStringLiteral("图像大小："), cmbSize);
    form->addRow(QStringLiteral("采集格式："), cmbForm);
    form->addRow(QStringLiteral("亮度："), tbBrightness);
    form->addRow(QStringLiteral("对比度："), tbContrast);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

CardParams CardParamDialog::params() const
{
    CardParams p;
    p.size = cmbSize->currentData().toSize();
    const QList<QVariant> f = cmbForm->currentData().toList();
    // Item data that is not a two-value list leaves the CardParams defaults for form and bits,
    // which bounded() then brings into range.
    if (f.size() == 2) {
        p.form = f.at(0).toInt();
        p.bits = f.at(1).toInt();
    }
    p.brightness = tbBrightness->value();
    p.contrast = tbContrast->value();
    return p.bounded();
}

} // namespace okcard
