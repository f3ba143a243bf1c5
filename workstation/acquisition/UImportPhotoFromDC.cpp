#include "workstation/acquisition/UImportPhotoFromDC.h"

#include "common/Helpers.h"
#include "common/imaging/FittedImageView.h"
#include "platform/imaging/Jpeg.h"
#include "workstation/acquisition/StillCapture.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFrmImportPhotoFromDC::TFrmImportPhotoFromDC(camera::CameraProvider &cameras, Target target,
                                             QWidget *parent)
    : QDialog(parent), m_cameras(cameras), m_target(std::move(target))
{
    setObjectName(QStringLiteral("FrmImportPhotoFromDC"));
    setWindowTitle(QStringLiteral("从数码相机导入图片"));

    auto *group = new QGroupBox(QStringLiteral("请选择数码相机(&D)"), this);
    lbDCList = new QListWidget(group);
    lbDCList->setObjectName(QStringLiteral("lbDCList"));
    (new QVBoxLayout(group))->addWidget(lbDCList);
    sbImport = new QPushButton(QStringLiteral("开始导入(&I)"), this);
    sbImport->setObjectName(QStringLiteral("sbImport"));
    sbSave = new QPushButton(QStringLiteral("保存图片(&S)"), this);
    sbSave->setObjectName(QStringLiteral("sbSave"));
    sbCancel = new QPushButton(QStringLiteral("取消退出(&X)"), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    imgEn1 = new FittedImageView(this);
    imgEn1->setObjectName(QStringLiteral("imgEn1"));
    imgEn1->setBackground(Qt::white);

    auto *left = new QVBoxLayout;
    left->addWidget(group, 1);
    left->addWidget(sbImport);
    left->addWidget(sbSave);
    left->addWidget(sbCancel);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addWidget(imgEn1, 1);
    group->setFixedWidth(200);
    setFixedSize(626, 430);

    connect(sbImport, &QPushButton::clicked, this, &TFrmImportPhotoFromDC::sbImportClick);
    connect(sbSave, &QPushButton::clicked, this, &TFrmImportPhotoFromDC::sbSaveClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);

    try {
        m_list = m_cameras.cameras();
    } catch (const camera::CameraError &) {
        m_list.clear(); // no camera can be asked: the list stays empty
    }
    for (const camera::CameraInfo &c : std::as_const(m_list))
        lbDCList->addItem(c.displayName());
    sbImport->setEnabled(!m_list.isEmpty());
    sbSave->setEnabled(false);
}

std::optional<camera::CameraPhoto>
TFrmImportPhotoFromDC::pickPhoto(const QList<camera::CameraPhoto> &photos)
{
    if (m_pick)
        return m_pick(photos);
    QDialog picker(this);
    picker.setWindowTitle(QStringLiteral("请选择需导入的照片"));
    auto *list = new QListWidget(&picker);
    for (const camera::CameraPhoto &p : photos)
        list->addItem(p.folder + QLatin1Char('/') + p.name);
    if (!photos.isEmpty())
        list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &picker, &QDialog::accept);
    auto *layout = new QVBoxLayout(&picker);
    layout->addWidget(list);
    layout->addWidget(buttons);
    picker.resize(420, 360);
    if (picker.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return photos.at(list->currentRow());
}

void TFrmImportPhotoFromDC::sbImportClick()
{
    const int row = lbDCList->currentRow();
    if (row < 0 || row >= m_list.size()) {
        ShowInfo(QStringLiteral("请您先选择数码相机！"));
        return;
    }
    const camera::CameraInfo camera = m_list.at(row);
    // A camera that does not answer ends the command with nothing changed.
    try {
        const auto photo = pickPhoto(m_cameras.photos(camera));
        if (!photo)
            return;
        const QImage image = imaging::decodeJpeg(m_cameras.download(camera, *photo));
        if (image.isNull())
            return;
        m_photo = image;
    } catch (const camera::CameraError &) {
        return;
    }
    imgEn1->setImage(m_photo);
    FPhotoAcquired = true;
    sbSave->setEnabled(true);
}

void TFrmImportPhotoFromDC::sbSaveClick()
{
    if (!FPhotoAcquired)
        return;
    const QString jcbh = m_target.examNo ? m_target.examNo() : QString();
    const QString folder = m_target.picDir ? m_target.picDir() : QString();
    if (jcbh.trimmed().isEmpty() || folder.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));
        return;
    }
    const StillResult saved = SaveStill(m_photo, folder, m_target.now(), StillJpegQuality);
    if (!saved.saved()) {
        ShowInfo(QStringLiteral("从数码相机导入图片失败！"));
        return;
    }
    m_saved = saved.path;
    if (m_target.addThumbnail)
        m_target.addThumbnail(saved.path);
    accept();
}
