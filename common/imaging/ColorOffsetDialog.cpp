/*
 * Builds the dialog that sets red, green and blue channel offsets. It holds three sliders, a list
 * of stored presets and a pair of views showing the source and the preview. Each slider change
 * recomputes the preview from the reduced source and calls offsetsChanged. Clicking a preset moves
 * all three sliders to its stored values, which feeds the same path. Each showing reloads the
 * presets from the database and recomputes the preview.
 */
#include "common/imaging/ColorOffsetDialog.h"

#include "common/imaging/ColorPresets.h"
#include "common/imaging/PreviewPair.h"
#include "platform/imaging/PixelOps.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// A strip from black to the full channel colour, beside its bar.
QLabel *colourScale(const QColor &full, QWidget *parent)
{
    // The strip is 256 pixels wide, one column per channel step from 0 to 255, and the label
    // scales it to its own width.
    QImage img(256, 12, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 256, 0);
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, full);
    p.fillRect(img.rect(), g);
    p.end();
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(img));
    label->setScaledContents(true);
    label->setFixedHeight(12);
    label->setMinimumWidth(120);
    return label;
}

} // namespace

ColorOffsetDialog::ColorOffsetDialog(sql::Database *presets, QWidget *parent)
    : QDialog(parent), m_db(presets)
{
    setWindowTitle(QStringLiteral("动态伪彩设置"));
    auto *root = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    Label1 = new QLabel(QStringLiteral("视频颜色调节"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    left->addWidget(Label1);
    auto *bars = new QGridLayout;
    const struct
    {
        const char *name;
        QString caption;
        QColor colour;
    } rows[] = {{"TR", QStringLiteral("红"), Qt::red},
                {"TG", QStringLiteral("绿"), Qt::green},
                {"TB", QStringLiteral("蓝"), Qt::blue}};
    // Pointers to the member pointers let the loop store the sliders in TR, TG and TB in the same
    // order as rows.
    QSlider **sliders[] = {&TR, &TG, &TB};
    for (int i = 0; i < 3; ++i) {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(rows[i].name));
        // A range of -255 to 255 lets an offset remove a whole channel or add it at full strength.
        s->setRange(-255, 255);
        s->setValue(0);
        s->setTickPosition(QSlider::NoTicks);
        s->setMinimumWidth(160);
        *sliders[i] = s;
        // The caption spans the two grid rows that hold the colour scale and, below it, the
        // slider.
        bars->addWidget(new QLabel(rows[i].caption, this), 2 * i, 0, 2, 1);
        bars->addWidget(colourScale(rows[i].colour, this), 2 * i, 1);
        bars->addWidget(s, 2 * i + 1, 1);
        // All three sliders share one handler, which reads every offset again, so it does not
        // matter which slider moved.
        connect(s, &QSlider::valueChanged, this, &ColorOffsetDialog::TRChange);
    }
    left->addLayout(bars);
    auto *group = new QGroupBox(QStringLiteral("使用预置伪彩"), this);
    auto *gl = new QVBoxLayout(group);
    lbYZWC = new QListWidget(group);
    lbYZWC->setObjectName(QStringLiteral("lbYZWC"));
    gl->addWidget(lbYZWC);
    left->addWidget(group, 1);
    root->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->addLayout(BuildPreviewPair(this, QSize(160, 120), imgSRC, imgEDest));
    right->addStretch(1);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    right->addLayout(m_buttons);
    root->addLayout(right);

    connect(lbYZWC, &QListWidget::itemClicked, this, &ColorOffsetDialog::lbYZWCClick);
    connect(lbYZWC, &QListWidget::itemDoubleClicked, this, [this] { presetChosen(); });
}

int ColorOffsetDialog::red() const { return TR->value(); }
int ColorOffsetDialog::green() const { return TG->value(); }
int ColorOffsetDialog::blue() const { return TB->value(); }

void ColorOffsetDialog::setOffsets(int red, int green, int blue)
{
    // Each setValue that changes a value emits valueChanged. Setting all three can therefore
    // recompute the preview up to three times.
    TR->setValue(red);
    TG->setValue(green);
    TB->setValue(blue);
}

void ColorOffsetDialog::setSource(const QImage &picture)
{
    // The preview is small: a picture of any size previews at the cost of a thumbnail.
    m_source = PreviewSource(picture);
    // The preview is converted to RGB32 before the offsets are applied. A null picture skips the
    // conversion and stays null.
    if (!m_source.isNull())
        m_source = m_source.convertToFormat(QImage::Format_RGB32);
    ShowFitted(imgSRC, m_source);
    computePreview();
}

void ColorOffsetDialog::LoadColorPresets()
{
    FillColorPresetList(lbYZWC, m_db);
}

void ColorOffsetDialog::showEvent(QShowEvent *event)
{
    // The presets are read again on each showing, so presets stored since the last showing appear
    // in the list.
    LoadColorPresets();
    computePreview();
    QDialog::showEvent(event);
}

void ColorOffsetDialog::computePreview()
{
    m_preview = imaging::withChannelOffsets(m_source, red(), green(), blue());
    ShowFitted(imgEDest, m_preview);
}

void ColorOffsetDialog::TRChange()
{
    computePreview();
    offsetsChanged();
}

void ColorOffsetDialog::lbYZWCClick()
{
    const auto preset = FindColorPreset(m_db, StoredPresetName(lbYZWC, lbYZWC->currentRow()));
    // When no stored preset matches the clicked name, the sliders keep their values.
    if (preset)
        setOffsets(preset->red, preset->green, preset->blue);
}
