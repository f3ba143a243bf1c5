#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QSlider;

// The editor's brightness/contrast dialog: brightness -100..100 added to every channel, then
// the contrast -100..100 (see ImageEditDocument::applyContrast), previewed on a copy.
class TFrmImgBCSetup final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImgBCSetup(QWidget *parent = nullptr);

    void setSource(const QImage &picture);
    QImage preview() const { return m_preview; }
    int brightness() const;
    int contrast() const;

    QSlider *TBrightness = nullptr, *TContrast = nullptr;
    QPushButton *sbExit = nullptr, *sbDefault = nullptr;
    QLabel *imgSRC = nullptr, *imgEDest = nullptr;

private:
    void TBrightnessChange();

    QImage m_source, m_preview;
};
