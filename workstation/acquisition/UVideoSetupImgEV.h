#pragma once

#include "workstation/acquisition/VideoSetupForm.h"

#include <QDialog>

class MainVideoArea;
class QComboBox;
class QToolButton;

// "视频参数设置 - 拍照的视频设置": the capture view's device, input and picture size. Saving
// restarts the view with them, keeps them as the window's fields and stores them for the next
// start. The format and standard lists only show what the device offers.
class TFrmVideoSetupImgEV final : public QDialog, public videosetup::DeviceListControls
{
    Q_OBJECT
public:
    explicit TFrmVideoSetupImgEV(MainVideoArea &area, QWidget *parent = nullptr);

    QToolButton *sbOK = nullptr, *sbExit = nullptr;

public slots:
    void FormShow();
    void sbOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    MainVideoArea &m_area;
};
