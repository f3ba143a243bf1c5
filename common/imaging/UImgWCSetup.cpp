/*
 * Adds the editor's buttons to the colour-offset dialog, with Cancel only when withCancel is set.
 * Save and choosing a preset both accept the dialog with the offsets as they stand. Reset sets all
 * three offsets to zero and accepts at once.
 */
#include "common/imaging/UImgWCSetup.h"

#include <QHBoxLayout>
#include <QPushButton>

TFrmImgWCSetup::TFrmImgWCSetup(sql::Database *presets, bool withCancel, QWidget *parent)
    : ColorOffsetDialog(presets, parent)
{
    // Only the variant with Cancel gives its buttons Alt mnemonics.
    sbDefault = new QPushButton(withCancel ? QStringLiteral("恢复默认(&D)") : QStringLiteral("恢复默认"),
                                this);
    sbDefault->setObjectName(QStringLiteral("sbDefault"));
    sbExit = new QPushButton(withCancel ? QStringLiteral("保存退出(&S)") : QStringLiteral("保存退出"),
                             this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    // Enter keeps what the bars show, never the reset.
    sbExit->setDefault(true);
    buttonRow()->addWidget(sbDefault);
    buttonRow()->addWidget(sbExit);
    if (withCancel) {
        sbCancel = new QPushButton(QStringLiteral("取消退出(X)"), this);
        sbCancel->setObjectName(QStringLiteral("sbCancel"));
        buttonRow()->addWidget(sbCancel);
        connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    connect(sbDefault, &QPushButton::clicked, this, &TFrmImgWCSetup::sbDefaultClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmImgWCSetup::sbDefaultClick()
{
    // Reset also closes the dialog, so the caller gets zeros as an accepted result.
    setOffsets(0, 0, 0);
    accept();
}

void TFrmImgWCSetup::presetChosen()
{
    // A chosen preset leaves by the same path as Save.
    sbExit->click();
}
