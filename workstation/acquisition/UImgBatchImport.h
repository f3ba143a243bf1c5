#pragma once

#include "workstation/acquisition/CameraImport.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "批量导入数码相机图片": every JPEG of a camera folder copied into the open examination.
class TFrmImgBatchImport final : public QDialog
{
    Q_OBJECT
public:
    // `import` carries the examination, its folder and the strip; the screen sets the camera
    // folder, the delete option and the progress.
    TFrmImgBatchImport(const QString &dcPicDir, bool dcDelOld, BatchPhotoImport import,
                       QWidget *parent = nullptr);

    void setFolderChooser(std::function<QString()> chooser) { m_chooseFolder = std::move(chooser); }

    QLineEdit *EdtDCPicDir = nullptr;
    QPushButton *sbBrowse = nullptr, *sbOK = nullptr, *sbExit = nullptr;
    QCheckBox *cbDelOld = nullptr;
    QProgressBar *suiPG1 = nullptr;

public slots:
    void sbBrowseClick();
    void EdtDCPicDirChange();
    void sbOKClick();

private:
    BatchPhotoImport m_import;
    std::function<QString()> m_chooseFolder;
};
