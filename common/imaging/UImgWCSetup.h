#pragma once

#include "common/imaging/ColorOffsetDialog.h"

class QPushButton;

// The editor's pseudo-colour dialog: OK hands the three offsets back. The viewer's variant has
// no cancel button (closing the window cancels).
class TFrmImgWCSetup final : public ColorOffsetDialog
{
    Q_OBJECT
public:
    explicit TFrmImgWCSetup(sql::Database *presets, bool withCancel = true, QWidget *parent = nullptr);

    QPushButton *sbDefault = nullptr, *sbExit = nullptr, *sbCancel = nullptr;

protected:
    void presetChosen() override;

private:
    void sbDefaultClick();
};
