/*
 * Runs the recording-settings dialog for MainVideoArea. The shared helpers build the device lists,
 * and this dialog adds the compression and sound lists and three buttons. Each show refills every
 * list from the video backend and selects the stored positions from m_area.record. Choosing a
 * device goes through cmbVideoInputChange, which shows that device live and refills the device's
 * own lists. Saving copies every list's position into m_area.record, restarts the recording
 * preview and writes three settings keys; cancelling restarts the preview only when the live view
 * no longer matches the stored device.
 */
#include "workstation/acquisition/UVideoSetupVG.h"

#include "common/Helpers.h"
#include "platform/ui/DialogFrame.h"
#include "platform/video/Encoders.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/VideoSetupForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace videosetup;

namespace {

const QString Title = QStringLiteral("视频参数设置 - 录像的视频设置");

// The encoder's setting by what it does, in the screen's language (the element's own texts are
// English): the label before the value, and the line under it.
struct CodecSettingText
{
    QString label;
    QString help;
};

// Maps the encoder property to the caption and hint shown with the spin box. Any property other
// than quality or a bitrate name gets the quantizer wording, where a smaller number means a better
// picture.
CodecSettingText codecSettingText(const QString &property)
{
    if (property == QLatin1String("quality"))
        return {QStringLiteral("压缩质量："), QStringLiteral("数值越大，画质越好，录像文件也越大。")};
    if (property == QLatin1String("bitrate") || property == QLatin1String("target-bitrate"))
        return {QStringLiteral("码率："), QStringLiteral("每秒录像的数据量。数值越大，画质越好，录像文件也越大。")};
    // qp, quantizer, quant
    return {QStringLiteral("量化参数："), QStringLiteral("数值越小，画质越好，录像文件也越大。")};
}

// Turns each size into "width x height", so 1280 by 720 becomes "1280 x 720". Positions match the
// device's size list, so a list index is also an index into sizes.
QStringList sizeTexts(const QList<QSize> &sizes)
{
    QStringList texts;
    for (const QSize &s : sizes)
        texts << QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
    return texts;
}

} // namespace

TFrmVideoSetupVG::TFrmVideoSetupVG(MainVideoArea &area, QWidget *parent) : QDialog(parent), m_area(area)
{
    // The shared builder sets the frame and adds the five device lists to the group; the rows
    // added below land under them in the same form.
    QFormLayout *form = buildDeviceLists(this, "TFrmVideoSetupVG", Title, *this);
    cmbVideoCompressType = listRow(form, "cmbVideoCompressType", QStringLiteral("压缩方式："));
    cmbVideoCompressor = listRow(form, "cmbVideoCompressor", QStringLiteral("压缩编码："));
    cmbAudioSource = listRow(form, "cmbAudioSource", QStringLiteral("录音来源："));
    cmbAudioInput = listRow(form, "cmbAudioInput", QStringLiteral("录音信号："));
    cmbVideoCompressType->addItems({QStringLiteral("不压缩（采集的文件大，对电脑性能要求相对较低）"),
                                    QStringLiteral("压缩（采集的文件小，对电脑性能要求较高）")});
    // Compressed is preselected; FormShow replaces this with the stored type when that type is 0
    // or 1.
    cmbVideoCompressType->setCurrentIndex(1);
    // Only the device list triggers a refill. FormShow blocks this signal while it sets the stored
    // device and then calls the handler itself, so the refill runs once.
    connect(cmbVideoInput, &QComboBox::currentIndexChanged, this, &TFrmVideoSetupVG::cmbVideoInputChange);

    sbOK = button(this, "sbOK", QStringLiteral("保存设置(&S)"));
    sbExit = button(this, "sbExit", QStringLiteral("取消退出(&X)"));
    sbCodecSetup = button(this, "sbCodecSetup", QStringLiteral("视频压缩编码器设置(&C)"));
    connect(sbOK, &QToolButton::clicked, this, &TFrmVideoSetupVG::sbOKClick);
    connect(sbExit, &QToolButton::clicked, this, &TFrmVideoSetupVG::reject);
    connect(sbCodecSetup, &QToolButton::clicked, this, &TFrmVideoSetupVG::sbCodecSetupClick);
    placeGroupAndButtons(this, group, sbCodecSetup, sbOK, sbExit);
}

void TFrmVideoSetupVG::showEvent(QShowEvent *event)
{
    // The lists are refilled before the base event on every show, not just once, so they are
    // current when the window appears.
    FormShow();
    QDialog::showEvent(event);
}

void TFrmVideoSetupVG::FormShow()
{
    const RecordVideoSettings &r = m_area.record;
    video::VideoBackend &backend = m_area.views().backend();
    const QStringList devices = deviceNames(backend.devices());
    const QList<video::AudioDeviceInfo> audio = backend.audioDevices();
    QStringList audioNames;
    for (const video::AudioDeviceInfo &a : audio)
        audioNames << a.name;
    // Filled with no selection first; the stored positions are chosen below, once each list has
    // its items.
    fill(cmbVideoInput, devices, -1);
    fill(cmbAudioSource, audioNames, -1);
    // The input list comes from the stored sound device, or from the first one when that number is
    // negative. value() gives an empty device, and so an empty list, when the number is past the
    // end.
    fill(cmbAudioInput, audio.value(r.audioSource >= 0 ? r.audioSource : 0).inputs, -1);

    if (r.device >= 0 && r.device < cmbVideoInput->count()) {
        {
            const QSignalBlocker quiet(cmbVideoInput);
            cmbVideoInput->setCurrentIndex(r.device);
        }
        cmbVideoInputChange();
    } else {
        // No device of the stored number: the device's lists stay empty until one is chosen.
        for (QComboBox *list : {cmbVideoSource, cmbVideoSize, cmbVideoZS, cmbVideoFormat})
            fill(list, {}, -1);
    }

    const QStringList compressors = video::VideoCompressors();
    // indexOf gives -1 for a stored name that is no longer listed, and fill then leaves the list
    // unselected; sbCodecSetupClick reports that as no encoder chosen.
    fill(cmbVideoCompressor, compressors, int(compressors.indexOf(r.compressorName)));
    // A stored type the list does not have (2, compressing after recording) leaves it as it was.
    selectWhenListed(cmbVideoCompressType, r.compressType);
    selectWhenListed(cmbAudioSource, r.audioSource);
    selectWhenListed(cmbAudioInput, r.audioInput);
}

void TFrmVideoSetupVG::cmbVideoInputChange()
{
    // A position of -1 comes from a cleared or unchosen list; nothing is shown or refilled then.
    const int device = cmbVideoInput->currentIndex();
    if (device < 0)
        return;
    // The recording view shows the chosen device at once.
    m_area.ShowRecordingDevice(device);
    const RecordVideoSettings &r = m_area.record;
    const video::DeviceInfo d = m_area.views().backend().devices().value(device);
    // Each list selects the stored position when it is in range and is otherwise left unselected.
    // A device that reports no inputs or standards gets numbered entries (5 inputs, 4 standards),
    // so a position can still be chosen.
    fill(cmbVideoSource, orNumbered(d.inputs, QStringLiteral("视频源"), 5), r.source);
    fill(cmbVideoSize, sizeTexts(d.sizes), r.size);
    fill(cmbVideoZS, orNumbered(d.standards, QStringLiteral("制式"), 4), r.standard);
    fill(cmbVideoFormat, d.formats, r.format);
}

void TFrmVideoSetupVG::sbOKClick()
{
    // Device, source and size must be chosen; format and standard may be -1 and are stored as -1.
    if (!checkChosen(cmbVideoInput, cmbVideoSource, cmbVideoSize))
        return;
    RecordVideoSettings &r = m_area.record;
    // The VideoSet2 line, in the order LoadRecordVideoSettings reads it. It has eight items, and
    // the sound flag is kept from the current settings because this dialog has no control for it.
    // For example, device 0, source 1, size 12, format 3, standard 0, flag "0", sound 0 and input
    // 0 give "0;1;12;3;0;0;0;0".
    const QString value = QStringList{QString::number(cmbVideoInput->currentIndex()),
                                      QString::number(cmbVideoSource->currentIndex()),
                                      QString::number(cmbVideoSize->currentIndex()),
                                      QString::number(cmbVideoFormat->currentIndex()),
                                      QString::number(cmbVideoZS->currentIndex()),
                                      r.audioRecord.trimmed(),
                                      QString::number(cmbAudioSource->currentIndex()),
                                      QString::number(cmbAudioInput->currentIndex())}
                              .join(QLatin1Char(';'));
    try {
        r.device = cmbVideoInput->currentIndex();
        r.source = cmbVideoSource->currentIndex();
        r.size = cmbVideoSize->currentIndex();
        r.format = cmbVideoFormat->currentIndex();
        r.standard = cmbVideoZS->currentIndex();
        r.compressorName = cmbVideoCompressor->currentText();
        r.compressType = cmbVideoCompressType->currentIndex();
        r.audioSource = cmbAudioSource->currentIndex();
        r.audioInput = cmbAudioInput->currentIndex();
        // The preview restarts from the fields assigned just above, so it must follow them. An
        // exception thrown here or in the assignments shows the apply message and keeps the dialog
        // open, with the fields already changed.
        m_area.StartRecordingPreview();
        // Only a failed VideoSet2 write is reported; the results of the two compressor writes are
        // not checked.
        if (!m_area.writeSetting(QStringLiteral("VideoSet2"), value,
                                  QStringLiteral("拍照的视频设置（采集卡;视频源;视频大小;视频颜色编码;视频制式;录音来源;录音信号）")))
            ShowError(SaveFailedMessage());
        m_area.writeSetting(QStringLiteral("VideoCompress2Name"), r.compressorName, QStringLiteral("录像的视频压缩器（编码器）"));
        m_area.writeSetting(QStringLiteral("VideoCompress2Type"), QString::number(r.compressType),
                             QStringLiteral("录像的视频压缩（编码）方法：0-不压缩；1-即时采集与编码压缩"));
    } catch (const std::exception &) {
        ShowInfo(ApplyFailedMessage());
        return;
    }
    accept();
}

void TFrmVideoSetupVG::reject()
{
    // A device chosen here is already live: the view goes back to what is stored.
    const video::Preview &view = m_area.views().recordingView();
    // A preview that is stopped, or that shows a device other than the stored one, is restarted
    // from m_area.record. A preview already on the stored device is left running untouched.
    if (!view.isRunning() || view.settings().device != m_area.record.device)
        m_area.StartRecordingPreview();
    QDialog::reject();
}

void TFrmVideoSetupVG::sbCodecSetupClick()
{
    const QString encoder = cmbVideoCompressor->currentText();
    // Empty when no compressor is selected, which includes a stored name that is no longer in the
    // list.
    if (encoder.isEmpty()) {
        ShowInfo(QStringLiteral("请您先选择压缩编码。"));
        return;
    }
    // No value means the encoder has no main setting that can be adjusted.
    const std::optional<video::EncoderSetting> setting = video::EncoderMainSetting(encoder);
    if (!setting) {
        ShowInfo(QStringLiteral("压缩编码 %1 没有可以设置的参数。").arg(encoder));
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("codecSetup"));
    const QString title = QStringLiteral("视频压缩编码器设置 - %1").arg(encoder);
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(ui::WholeTitleWidth(title));
    const CodecSettingText text = codecSettingText(setting->property);
    auto *value = new QSpinBox(&dialog);
    value->setObjectName(QStringLiteral("codecValue"));
    // The spin box takes the setting's limits and current value, each cast to int.
    value->setRange(int(setting->minimum), int(setting->maximum));
    value->setValue(int(setting->value));
    value->setMinimumWidth(140);
    auto *form = new QFormLayout;
    form->addRow(text.label, value);
    auto *about = new QLabel(text.help, &dialog);
    about->setObjectName(QStringLiteral("codecHelp"));
    about->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *column = new QVBoxLayout(&dialog);
    column->addLayout(form);
    column->addWidget(about);
    column->addWidget(buttons);
    // exec blocks until the nested dialog closes. Only OK stores the value, under the encoder and
    // property it came from.
    if (dialog.exec() == QDialog::Accepted)
        video::StoreEncoderSetting(encoder, setting->property, value->value());
    // Brings this dialog back to the front and gives it focus after the nested one closes,
    // whichever button closed it.
    raise();
    activateWindow();
}
