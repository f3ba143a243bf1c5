#pragma once

#include "platform/camera/CameraProvider.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class FittedImageView;
class QListWidget;
class QPushButton;

// "从数码相机导入图片": one photo chosen on an attached camera, shown, and stored in the open
// examination as a JPEG.
class TFrmImportPhotoFromDC final : public QDialog
{
    Q_OBJECT
public:
    struct Target
    {
        std::function<QString()> examNo;   // empty when none is open
        std::function<QString()> picDir;   // the open examination's image folder
        std::function<void(const QString &path)> addThumbnail;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    TFrmImportPhotoFromDC(camera::CameraProvider &cameras, Target target, QWidget *parent = nullptr);

    // Chooses one photo among the camera's (our stand-in for the camera's own dialog); the
    // default shows a list.
    using PhotoPicker = std::function<std::optional<camera::CameraPhoto>(const QList<camera::CameraPhoto> &)>;
    void setPhotoPicker(PhotoPicker picker) { m_pick = std::move(picker); }

    bool photoAcquired() const { return FPhotoAcquired; }
    QString savedPath() const { return m_saved; }

    QListWidget *lbDCList = nullptr;
    QPushButton *sbImport = nullptr, *sbSave = nullptr, *sbCancel = nullptr;
    FittedImageView *imgEn1 = nullptr;

public slots:
    void sbImportClick();
    void sbSaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<camera::CameraPhoto> pickPhoto(const QList<camera::CameraPhoto> &photos);

    camera::CameraProvider &m_cameras;
    Target m_target;
    QList<camera::CameraInfo> m_list;
    PhotoPicker m_pick;
    QImage m_photo;
    QString m_saved;
    bool FPhotoAcquired = false;
    bool m_listFailed = false;
    bool m_listFailureShown = false;
};
