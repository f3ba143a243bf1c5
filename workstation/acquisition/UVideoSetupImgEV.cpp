/*
 * Dialog that edits the capture view's device, input and picture size, held in
 * MainVideoArea::photo. FormShow runs on every show, before the base showEvent, so the lists are
 * refilled from the backend's current devices and the area's settings each time the dialog opens.
 * sbOKClick writes the choices back to photo, asks the area to switch to the capture view, and
 * stores the values as one semicolon-joined setting. An exception during these steps keeps the
 * dialog open and shows a message.
 */
#include "workstation/acquisition/UVideoSetupImgEV.h"

#include "common/Helpers.h"
#include "platform/video/DeviceLists.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/VideoSetupForm.h"

#include <QComboBox>
#include <QToolButton>

#include <exception>

using namespace videosetup;

namespace {

const QString Title = QStringLiteral("视频参数设置 - 拍照的视频设置");

} // namespace

TFrmVideoSetupImgEV::TFrmVideoSetupImgEV(MainVideoArea &area, QWidget *parent) : QDialog(parent), m_area(area)
{
    buildDeviceLists(this, "TFrmVideoSetupImgEV", Title, *this);
    // The fixed "www x hhh" layout of these items is what sbOKClick parses by character position.
    cmbVideoSize->addItems({QStringLiteral("320 x 240"), QStringLiteral("352 x 288"), QStringLiteral("640 x 480"),
                            QStringLiteral("768 x 576")});

    sbOK = button(this, "sbOK", QStringLiteral("保存设置(&S)"));
    sbExit = button(this, "sbExit", QStringLiteral("取消退出(&X)"));
    connect(sbOK, &QToolButton::clicked, this, &TFrmVideoSetupImgEV::sbOKClick);
    connect(sbExit, &QToolButton::clicked, this, &QDialog::reject);
    placeGroupAndButtons(this, group, nullptr, sbOK, sbExit);
}

void TFrmVideoSetupImgEV::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmVideoSetupImgEV::FormShow()
{
    const PhotoVideoSettings &photo = m_area.photo;
    const QList<video::DeviceInfo> devices = m_area.views().backend().devices();
    const QStringList names = deviceNames(devices);
    // The device the view has open is shown: showing the first one instead would move a saved
    // size or input to another device without the user noticing.
    const video::Preview &view = m_area.views().captureView();
    // An index outside the device list selects item 0 in the combo.
    const int deviceNo = view.isRunning() ? view.settings().device : photo.device;
    fill(cmbVideoInput, names.isEmpty() ? QStringList{QStringLiteral("默认采集卡")} : names,
         deviceNo >= 0 && deviceNo < names.size() ? deviceNo : 0);

    // The other lists are those of that device.
    const video::DeviceInfo device = devices.value(deviceNo);
    fill(cmbVideoSource, orNumbered(device.inputs, QStringLiteral("视频通道"), 8), photo.source);

    // A saved size of 0 x 0 is empty, so a running view's frame size is used instead.
    QSize size(photo.width, photo.height);
    if (size.isEmpty() && view.isRunning())
        size = view.grabFrame().size(); // the device's own size
    // findText gives -1 for a size that is not one of the four items, such as 800 x 600, which
    // leaves nothing selected.
    cmbVideoSize->setCurrentIndex(cmbVideoSize->findText(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    // A format is selected only when DeviceFormatFor returns a name that is in the list.
    fill(cmbVideoFormat, device.formats, -1);
    fill(cmbVideoZS, device.standards, 0);
    const QString format = video::DeviceFormatFor(photo.format, device.formats);
    if (!format.isEmpty())
        cmbVideoFormat->setCurrentIndex(cmbVideoFormat->findText(format));
}

void TFrmVideoSetupImgEV::sbOKClick()
{
    if (!checkChosen(cmbVideoInput, cmbVideoSource, cmbVideoSize))
        return;
    // Every item has its width in characters 1-3 and its height in characters 7-9.
    const QString size = cmbVideoSize->currentText().trimmed();
    // For "640 x 480", mid(0, 3) is "640" and mid(6, 3) is "480".
    const int width = size.mid(0, 3).toInt();
    const int height = size.mid(6, 3).toInt();
    try {
        PhotoVideoSettings &photo = m_area.photo;
        photo.device = cmbVideoInput->currentIndex();
        photo.source = cmbVideoSource->currentIndex();
        photo.width = width;
        photo.height = height;
        // Cleared because this dialog does not edit the format.
        photo.format.clear();
        m_area.SwitchToCaptureView();
        const QString value = QStringList{QString::number(photo.device), QString::number(photo.source),
                                          QString::number(width), QString::number(height)}
                                  .join(QLatin1Char(';'));
        // The stored value looks like "0;1;640;480". A failed write shows an error, but the dialog
        // still accepts because the view already uses the values.
        if (!m_area.writeSetting(QStringLiteral("VideoSet1"), value,
                                  QStringLiteral("拍照的视频设置（采集卡;视频源;视频宽度;视频高度）")))
            ShowError(SaveFailedMessage());
    } catch (const std::exception &) {
        // The dialog stays open, and photo keeps any fields that were assigned before the
        // exception.
        ShowInfo(ApplyFailedMessage());
        return;
    }
    accept();
}
