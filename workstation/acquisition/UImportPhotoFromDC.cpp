/*
 * Dialog that lists the cameras a CameraProvider reports, lets the operator pick one camera and
 * one of its photos, then downloads, decodes and previews that photo. It saves the photo as a JPEG
 * into the examination folder given by the Target callbacks. The camera list is read once in the
 * constructor; a CameraError there leaves it empty, and showEvent reports this after the dialog
 * appears. sbSaveClick does nothing until sbImportClick has set FPhotoAcquired and enabled the
 * save button. A successful save records the path, hands it to addThumbnail and accepts the
 * dialog.
 */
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
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Kept as UTF-8 byte arrays and turned into text with QString::fromUtf8 where they are shown.
constexpr char ImportFailed[] = "从数码相机导入图片失败！";
constexpr char CamerasNotListed[] = "无法查找连接到本机的数码相机，请检查相机的连接后再打开本窗口。";

} // namespace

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
    // A camera's name with its port is longer than the list is wide: it wraps instead of being cut.
    lbDCList->setWordWrap(true);
    lbDCList->setTextElideMode(Qt::ElideNone);
    lbDCList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDCList->setResizeMode(QListView::Adjust);
    setFixedSize(626, 430);

    connect(sbImport, &QPushButton::clicked, this, &TFrmImportPhotoFromDC::sbImportClick);
    connect(sbSave, &QPushButton::clicked, this, &TFrmImportPhotoFromDC::sbSaveClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);

    try {
        // Rows of lbDCList follow the order of m_list, so sbImportClick can look up a camera by
        // its row number.
        m_list = m_cameras.cameras();
    } catch (const camera::CameraError &) {
        // No camera can be asked: the list stays empty, and the user is told why once the screen
        // is up.
        m_list.clear();
        m_listFailed = true;
    }
    // std::as_const keeps the range-for from detaching the implicitly shared QList.
    for (const camera::CameraInfo &c : std::as_const(m_list)) {
        auto *item = new QListWidgetItem(c.displayName(), lbDCList);
        item->setToolTip(c.displayName());
    }
    // With no camera listed, importing stays disabled.
    sbImport->setEnabled(!m_list.isEmpty());
    sbSave->setEnabled(false);
}

void TFrmImportPhotoFromDC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_listFailureShown keeps the message to the first show, even if the dialog is hidden and
    // shown again.
    if (m_listFailed && !m_listFailureShown) {
        m_listFailureShown = true;
        // The zero-delay timer opens the modal message only after the dialog has finished showing,
        // so the message appears over it.
        QTimer::singleShot(0, this, [] { ShowInfo(QString::fromUtf8(CamerasNotListed)); });
    }
}

std::optional<camera::CameraPhoto>
TFrmImportPhotoFromDC::pickPhoto(const QList<camera::CameraPhoto> &photos)
{
    // A picker set by setPhotoPicker replaces the built-in list.
    if (m_pick)
        return m_pick(photos);
    QDialog picker(this);
    picker.setWindowTitle(QStringLiteral("请选择需导入的照片"));
    auto *list = new QListWidget(&picker);
    for (const camera::CameraPhoto &p : photos)
        list->addItem(p.folder + QLatin1Char('/') + p.name);
    // Preselected so that OK without a click picks photos[0].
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
    // Cancel, the close box or no current row gives nullopt, and sbImportClick then returns
    // without a message.
    if (picker.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return photos.at(list->currentRow());
}

void TFrmImportPhotoFromDC::sbImportClick()
{
    const int row = lbDCList->currentRow();
    // currentRow is -1 when nothing is selected.
    if (row < 0 || row >= m_list.size()) {
        ShowInfo(QStringLiteral("请您先选择数码相机！"));
        return;
    }
    const camera::CameraInfo camera = m_list.at(row);
    // Whatever fails leaves the screen as it was and says what failed.
    const auto failed = [](const QString &why) {
        // The reason is placed after the headline, with two carriage returns between them.
        ShowInfo(QString::fromUtf8(ImportFailed) + QStringLiteral("\r\r") + why);
    };
    QList<camera::CameraPhoto> photos;
    try {
        photos = m_cameras.photos(camera);
    } catch (const camera::CameraError &) {
        failed(QStringLiteral("无法打开数码相机：") + camera.displayName()
               + QStringLiteral("\r请检查相机是否已连接并打开。"));
        return;
    }
    if (photos.isEmpty()) {
        failed(QStringLiteral("数码相机中没有JPEG照片：") + camera.displayName());
        return;
    }
    const auto photo = pickPhoto(photos);
    if (!photo)
        return;
    QByteArray bytes;
    try {
        bytes = m_cameras.download(camera, *photo);
    } catch (const camera::PhotoTooLarge &e) {
        failed(QStringLiteral("照片超过%1MB，无法导入：").arg(e.maxBytes() / (1024 * 1024)) + photo->name);
        return;
    } catch (const camera::CameraError &) {
        failed(QStringLiteral("无法从数码相机读取照片：") + photo->name
               + QStringLiteral("\r请检查相机是否已连接并打开。"));
        return;
    }
    // A null image means the bytes could not be decoded.
    const QImage image = imaging::decodeJpeg(bytes);
    if (image.isNull()) {
        failed(QStringLiteral("照片无法识别（不是完好的JPEG图片）：") + photo->name);
        return;
    }
    // Replaces any earlier photo, so Save always stores the most recent import.
    m_photo = image;
    imgEn1->setImage(m_photo);
    FPhotoAcquired = true;
    sbSave->setEnabled(true);
}

void TFrmImportPhotoFromDC::sbSaveClick()
{
    // Guards direct calls made before any photo was imported.
    if (!FPhotoAcquired)
        return;
    // An unset callback counts as empty, and whitespace-only values are rejected as well.
    const QString jcbh = m_target.examNo ? m_target.examNo() : QString();
    const QString folder = m_target.picDir ? m_target.picDir() : QString();
    if (jcbh.trimmed().isEmpty() || folder.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有新建或打开患者信息，此时无法执行导入图片的操作。"));
        return;
    }
    // The file name comes from Target::now; SaveStill's own error text is not shown, only the
    // general failure message.
    const StillResult saved = SaveStill(m_photo, folder, m_target.now(), StillJpegQuality);
    if (!saved.saved()) {
        ShowInfo(QString::fromUtf8(ImportFailed));
        return;
    }
    // Kept for savedPath() after the dialog closes.
    m_saved = saved.path;
    if (m_target.addThumbnail)
        m_target.addThumbnail(saved.path);
    accept();
}
