#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QSlider;
class QToolButton;

// "视频效果设置": brightness, contrast, hue and saturation of the recording view. The picture
// follows the bars while the screen is open; OK keeps and stores them, Cancel puts back the values
// the view had when the screen was opened, "恢复默认(&D)" stores 0 for all four.
class TFrmVideoSetup2VG final : public QDialog
{
    Q_OBJECT
public:
    using Picture = std::array<int, 4>; // brightness, contrast, hue, saturation

    explicit TFrmVideoSetup2VG(QWidget *parent = nullptr);

    QSlider *TBrightness = nullptr, *TContrast = nullptr, *TBHue = nullptr, *TBSat = nullptr;
    QToolButton *sbOK = nullptr, *sbCancel = nullptr, *sbUseDefault = nullptr;

    // The view's values when the screen was opened.
    Picture FSavedPicture{};
    // Applies four values to the recording view.
    std::function<void(const Picture &)> applyPicture;
    // Keeps the four values as the main window's fields and in the settings store.
    std::function<void(const Picture &)> storePicture;

    // Opens the screen over the view's current values.
    int showFor(const Picture &current);
    Picture bars() const;

public slots:
    void TBrightnessChange();
    void sbOKClick();
    void sbCancelClick();
    void sbUseDefaultClick();

protected:
    void reject() override; // the close box and Esc cancel as the button does

private:
    void setBars(const Picture &values);
};
