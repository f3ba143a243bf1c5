/*
 * Adjusts the capture view's live tint through the base colour-offset dialog, shown on a fixed
 * test card. The LiveTint callbacks link the dialog to the view: current seeds the bars on every
 * show, apply runs on each change of the bars, and stored is told whenever a tint is kept. Keeping
 * a tint also writes it as "r;g;b" under WCSetup, the form that ParseLiveOffsets reads back.
 */
#include "workstation/acquisition/UWCSetup1.h"

#include "common/SysParam.h"
#include "common/imaging/ColorPresets.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

TFrmWCSetup1::TFrmWCSetup1(sql::Database *presets, SysParamStore *settings, LiveTint tint,
                           QWidget *parent)
    : ColorOffsetDialog(presets, parent), m_settings(settings), m_tint(std::move(tint))
{
    sbDefault = new QPushButton(QStringLiteral("恢复默认"), this);
    sbDefault->setObjectName(QStringLiteral("sbDefault"));
    sbExit = new QPushButton(QStringLiteral("保存退出"), this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbSave = new QPushButton(QStringLiteral("保存编码"), this);
    sbSave->setObjectName(QStringLiteral("sbSave"));
    // Enter keeps what the bars show, never the reset.
    sbExit->setDefault(true);
    buttonRow()->addWidget(sbDefault);
    buttonRow()->addWidget(sbExit);
    buttonRow()->addWidget(sbSave);
    connect(sbDefault, &QPushButton::clicked, this, &TFrmWCSetup1::sbDefaultClick);
    connect(sbExit, &QPushButton::clicked, this, &TFrmWCSetup1::sbExitClick);
    connect(sbSave, &QPushButton::clicked, this, &TFrmWCSetup1::sbSaveClick);
    // The source picture is set once, at construction.
    setSource(samplePicture());
}

QImage TFrmWCSetup1::samplePicture()
{
    // A grey ramp over bars of the three channels and their mixtures: every offset shows.
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient ramp(0, 0, img.width(), 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, 320, 120), ramp);
    const QColor bars[] = {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192),
                           QColor(0, 192, 0),     QColor(192, 0, 192), QColor(192, 0, 0),
                           QColor(0, 0, 192),     QColor(64, 64, 64)};
    // Eight bars of 40 pixels fill the 320-pixel width of the lower half exactly.
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * 40, 120, 40, 120), bars[i]);
    return img;
}

void TFrmWCSetup1::showEvent(QShowEvent *event)
{
    ColorOffsetDialog::showEvent(event);
    // Seeded after the base show; without a current callback the bars keep whatever they held.
    if (m_tint.current) {
        const auto now = m_tint.current();
        setOffsets(now[0], now[1], now[2]);
    }
}

void TFrmWCSetup1::offsetsChanged()
{
    if (m_tint.apply)
        m_tint.apply(red(), green(), blue());
}

void TFrmWCSetup1::presetChosen()
{
    // Picking a preset keeps it at once, as the save-and-exit button does.
    sbExit->click();
}

void TFrmWCSetup1::store(int red, int green, int blue)
{
    if (m_tint.stored)
        m_tint.stored(red, green, blue);
    // A failed write is not reported: the live tint is in force either way.
    if (m_settings)
        m_settings->write(QStringLiteral("WCSetup"),
                          QStringLiteral("%1;%2;%3").arg(red).arg(green).arg(blue),
                          QStringLiteral("伪彩参数"));
}

void TFrmWCSetup1::sbSaveClick()
{
    // The first preset listed is the plain one and is never overwritten.
    const int row = lbYZWC->currentRow();
    // A row of -1, meaning no selection, is ignored as well.
    if (row <= 0)
        return;
    UpdateColorPreset(presetDatabase(), StoredPresetName(lbYZWC, row), red(), green(), blue());
    // Reloaded so the list shows the updated preset.
    LoadColorPresets();
}

void TFrmWCSetup1::sbExitClick()
{
    store(red(), green(), blue());
    accept();
}

void TFrmWCSetup1::sbDefaultClick()
{
    // The bars show zero and zero is stored, so the view and the setting agree.
    setOffsets(0, 0, 0);
    store(0, 0, 0);
    accept();
}
