#pragma once

#include "workstation/acquisition/VideoSetupForm.h"

#include <QDialog>

class MainVideoArea;
class QComboBox;
class QToolButton;

// "视频参数设置 - 录像的视频设置": the recording view's device with its input, size, format and
// standard, how recordings are compressed and with which encoder, and where their sound comes
// from. Choosing a device shows it at once; saving restarts the view with every choice, keeps them
// as the window's fields and stores them; cancelling goes back to the stored settings.
class TFrmVideoSetupVG final : public QDialog, public videosetup::DeviceListControls
{
    Q_OBJECT
public:
    explicit TFrmVideoSetupVG(MainVideoArea &area, QWidget *parent = nullptr);

    QComboBox *cmbVideoCompressType = nullptr, *cmbVideoCompressor = nullptr;
    QComboBox *cmbAudioSource = nullptr, *cmbAudioInput = nullptr;
    QToolButton *sbOK = nullptr, *sbExit = nullptr, *sbCodecSetup = nullptr;

public slots:
    void FormShow();
    void sbOKClick();
    void cmbVideoInputChange();
    void sbCodecSetupClick();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // the close box and Esc cancel as the button does

private:
    MainVideoArea &m_area;
};
