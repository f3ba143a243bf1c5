#pragma once

#include "common/imaging/ColorOffsetDialog.h"

#include <array>
#include <functional>

class QPushButton;
class SysParamStore;

// The live tint of the capture view: the bars set the view's channel offsets as they move;
// "保存退出" keeps them as the stored tint (WCSetup), "恢复默认" stores none, "保存编码" writes
// the bars into the selected preset (never the first one listed). Closing the window keeps the
// live tint but stores nothing.
class TFrmWCSetup1 final : public ColorOffsetDialog
{
    Q_OBJECT
public:
    struct LiveTint
    {
        std::function<std::array<int, 3>()> current; // the capture view's offsets now
        std::function<void(int, int, int)> apply;     // set them
        std::function<void(int, int, int)> stored;    // the stored tint changed
    };

    TFrmWCSetup1(sql::Database *presets, SysParamStore *settings, LiveTint tint,
                 QWidget *parent = nullptr);

    // The picture of "原图": the same test card every time.
    static QImage samplePicture();

    QPushButton *sbDefault = nullptr, *sbExit = nullptr, *sbSave = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void offsetsChanged() override;
    void presetChosen() override;

private:
    void sbSaveClick();
    void sbExitClick();
    void sbDefaultClick();
    void store(int red, int green, int blue);

    SysParamStore *m_settings;
    LiveTint m_tint;
};
