/*
 * Builds and drives the main window's video area: the live capture and recording views, the
 * control panel, the card area, the recording area, and the hide and full-screen toggles.
 * rgVideoSwitchClick is the hub. It applies the connection rule, updates the buttons, and then
 * starts the capture view, starts the recording preview, disconnects, hands over to playback or
 * opens the card. sbCapImgClick chooses where a still comes from, saves it and emits
 * stillCaptured. Settings are loaded from the store into photo and record, and changes to the
 * selection tools are written back to the store straight away.
 */
#include "workstation/acquisition/MainVideoArea.h"

#include "common/ExamPaths.h"
#include "common/Helpers.h"
#include "common/PendingCommands.h"
#include "common/Services.h"
#include "common/SysParam.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/WindowManager.h"
#include "platform/video/Preview.h"
#include "platform/video/SoundPlayer.h"
#include "workstation/acquisition/RecordingArea.h"
#include "platform/video/VideoWidget.h"
#include "workstation/acquisition/CaptureView.h"
#include "workstation/acquisition/CardArea.h"
#include "workstation/acquisition/StillCapture.h"
#include "workstation/acquisition/UVideoSetup2VG.h"
#include "workstation/acquisition/UVideoSetupImgEV.h"
#include "workstation/acquisition/UVideoSetupVG.h"
#include "workstation/acquisition/UWCSetup1.h"
#include "workstation/acquisition/VideoRules.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QFileInfo>
#include <QVBoxLayout>

#include <exception>

namespace {

// Both heights are restored when the area is shown again and when full screen ends.
constexpr int VideoAreaHeight = 480;
constexpr int ControlPanelHeight = 477;
// Wide enough for the switch captions in the screen font.
constexpr int ControlPanelWidth = 116;

const QString NotConnectedCaption = QStringLiteral("未 连 接 到 视 频");
const QString NoDeviceCaption = QStringLiteral("无视频采集设备");
const QString VideoFailedMessage = QStringLiteral(
    "视频设备无法连接或已停止工作，视频已断开。\r\r请检查视频设备及其连接，然后重新选择“视频采集”或“录像窗口”。");
const QString HideHint = QStringLiteral("隐藏视频窗口（方便书写报告） - 快捷键F12");
const QString ShowHint = QStringLiteral("显示视频窗口 - 快捷键F12");

// The selection tools of cbSelType, in its order.
constexpr imaging::Shape::Kind SelectionTools[] = {imaging::Shape::Rectangle, imaging::Shape::Ellipse,
                                                   imaging::Shape::Polygon};

QToolButton *controlButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    // Every control button starts hidden; applyButtons and ShowCommand reveal the ones the chosen
    // switch item allows.
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(30);
    b->hide();
    return b;
}

} // namespace

MainVideoArea::MainVideoArea(AcquisitionContext context, QObject *parent)
    : QObject(parent),
      m_context(std::move(context)),
      m_views(std::make_unique<VideoViews>(VideoDevices())),
      m_shutter(std::make_unique<video::SoundPlayer>())
{
    setObjectName(QStringLiteral("videoArea"));
    // buildViews creates the layout on videoPanel that buildControlPanel then extends, so the
    // order of these two calls matters.
    buildViews();
    buildControlPanel();
    m_card = new CardArea(*this);
    // The card's display mode follows the live tint's stored offsets.
    m_card->liveOffsets = [this] { return WCSetup; };
    m_recording = new RecordingArea(*this);
}

MainVideoArea::~MainVideoArea()
{
    delete m_recording; // finishes a running recording while the views still exist
    m_views->StopAll();
}

void MainVideoArea::buildViews()
{
    QFrame *area = m_context.videoPanel;
    // buildControlPanel adds pnlVideoControl to this same layout through videoPanel->layout().
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(4);

    pnlVideo = new QLabel(NotConnectedCaption, area);
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    pnlVideo->setAlignment(Qt::AlignCenter);
    pnlVideo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnlVideo->setMinimumSize(160, 120);
    pnlVideo->setStyleSheet(QStringLiteral(
        "QLabel#pnlVideo { background: #1b3f8b; color: #ffd700; font-family: '黑体'; font-weight: bold;"
        " font-size: 32px; }"));
    row->addWidget(pnlVideo, 1);

    // Both views are children of pnlVideo but are not placed until AlignVideoViews runs.
    imgEV1 = new CaptureView(pnlVideo);
    imgEV1->setObjectName(QStringLiteral("imgEV1"));
    imgEV1->hide();
    vg1 = new video::VideoWidget(pnlVideo);
    vg1->setObjectName(QStringLiteral("vg1"));
    vg1->hide();

    popVideoWin = new QMenu(m_context.window);
    popVideoWin->setObjectName(QStringLiteral("popVideoWin"));
    miFullScreen = popVideoWin->addAction(QStringLiteral("全屏/退出全屏"));
    miFullScreen->setObjectName(QStringLiteral("miFullScreen"));
    connect(miFullScreen, &QAction::triggered, this, &MainVideoArea::miFullScreenClick);
    // Both views share one context menu, opened at the click point converted to screen
    // coordinates.
    for (QWidget *view : {static_cast<QWidget *>(imgEV1), static_cast<QWidget *>(vg1)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &at) { popVideoWin->popup(view->mapToGlobal(at)); });
    }

    // Frames from each preview go to their widget; a failure of either preview goes to
    // liveViewFailed.
    connect(&m_views->captureView(), &video::Preview::frameReady, imgEV1, &video::VideoWidget::setFrame);
    connect(&m_views->recordingView(), &video::Preview::frameReady, vg1, &video::VideoWidget::setFrame);
    connect(&m_views->captureView(), &video::Preview::failed, this, &MainVideoArea::liveViewFailed);
    connect(&m_views->recordingView(), &video::Preview::failed, this, &MainVideoArea::liveViewFailed);
    connect(imgEV1, &CaptureView::doubleClicked, this, &MainVideoArea::imgEV1DblClick);
    connect(imgEV1, &CaptureView::escapePressed, this, &MainVideoArea::imgEV1KeyDown);
    connect(imgEV1, &CaptureView::selectionChanged, this, &MainVideoArea::imgEV1SelectionChange);
}

void MainVideoArea::buildControlPanel()
{
    pnlVideoControl = new QFrame(m_context.videoPanel);
    pnlVideoControl->setObjectName(QStringLiteral("pnlVideoControl"));
    pnlVideoControl->setFixedSize(ControlPanelWidth, ControlPanelHeight);
    pnlVideoControl->setStyleSheet(QStringLiteral(
        "QFrame#pnlVideoControl { background: #eef3f9; border-left: 1px solid #9fb3cc; }"
        "QGroupBox { font-weight: bold; }"));
    m_context.videoPanel->layout()->addWidget(pnlVideoControl);
    auto *col = new QVBoxLayout(pnlVideoControl);
    col->setContentsMargins(3, 3, 3, 3);
    col->setSpacing(4);

    // -1 leaves no item selected until SelectStartVideoSwitch or the operator picks one.
    rgVideoSwitch = new ui::RadioGroup(QStringLiteral("视频切换"),
                                       {QStringLiteral("视频采集(&1)"), QStringLiteral("录像窗口(&2)"),
                                        QStringLiteral("断开视频(&3)"), QStringLiteral("视频回放(&4)")},
                                       -1, pnlVideoControl);
    rgVideoSwitch->setObjectName(QStringLiteral("rgVideoSwitch"));
    col->addWidget(rgVideoSwitch);
    connect(rgVideoSwitch, &ui::RadioGroup::clicked, this, &MainVideoArea::rgVideoSwitchClick);

    sbCapImg = controlButton(pnlVideoControl, "sbCapImg", QStringLiteral("采集图片"), QStringLiteral("采集图片 - 快捷键F2"));
    sbVideoSetup = controlButton(pnlVideoControl, "sbVideoSetup", QStringLiteral("视频参数设置"));
    sbWCSetup1 = controlButton(pnlVideoControl, "sbWCSetup1", QStringLiteral("动态伪彩设置"),
                               QStringLiteral("动态伪彩设置 - 快捷键F11"));
    sbVideoSetup2 = controlButton(pnlVideoControl, "sbVideoSetup2", QStringLiteral("视频效果设置"));
    sbStartRecord = controlButton(pnlVideoControl, "sbStartRecord", QStringLiteral("开始录像(&R)"),
                                  QStringLiteral("开始/停止录像 - 快捷键F3"));
    sbOpenAVI = controlButton(pnlVideoControl, "sbOpenAVI", QStringLiteral("打开录像(&O)"));
    sbPauseRecord = controlButton(pnlVideoControl, "sbPauseRecord", QStringLiteral("暂停录像(&P)"));
    connect(sbCapImg, &QToolButton::clicked, this, &MainVideoArea::sbCapImgClick);
    connect(sbVideoSetup, &QToolButton::clicked, this, &MainVideoArea::sbVideoSetupClick);
    connect(sbVideoSetup2, &QToolButton::clicked, this, &MainVideoArea::sbVideoSetup2Click);
    connect(sbWCSetup1, &QToolButton::clicked, this, &MainVideoArea::sbWCSetup1Click);

    grbSel = new QGroupBox(QStringLiteral("采集对象"), pnlVideoControl);
    grbSel->setObjectName(QStringLiteral("grbSel"));
    grbSel->hide();
    auto *sel = new QVBoxLayout(grbSel);
    sel->setContentsMargins(3, 3, 3, 3);
    sel->setSpacing(2);
    // Index 0 is full capture and index 1 is partial capture, as rgCapTypeClick tests.
    rgCapType = new ui::RadioGroup(QString(), {QStringLiteral("全图采集(&A)"), QStringLiteral("部份采集(&P)")}, 0, grbSel);
    rgCapType->setObjectName(QStringLiteral("rgCapType"));
    sel->addWidget(rgCapType);
    sel->addWidget(new QLabel(QStringLiteral("选取工具："), grbSel));
    cbSelType = new QComboBox(grbSel);
    cbSelType->setObjectName(QStringLiteral("cbSelType"));
    cbSelType->addItems({QStringLiteral("矩形"), QStringLiteral("圆形"), QStringLiteral("多边形")});
    cbSelType->setEnabled(false);
    sel->addWidget(cbSelType);
    connect(rgCapType, &ui::RadioGroup::clicked, this, &MainVideoArea::rgCapTypeClick);
    connect(cbSelType, &QComboBox::currentIndexChanged, this, &MainVideoArea::cbSelTypeChange);

    for (QWidget *w : {static_cast<QWidget *>(sbCapImg), static_cast<QWidget *>(sbVideoSetup),
                       static_cast<QWidget *>(sbWCSetup1), static_cast<QWidget *>(grbSel),
                       static_cast<QWidget *>(sbVideoSetup2), static_cast<QWidget *>(sbStartRecord),
                       static_cast<QWidget *>(sbOpenAVI), static_cast<QWidget *>(sbPauseRecord)})
        col->addWidget(w);
    col->addStretch(1);

    // The arrow that hides the video area sits between it and the report area.
    auto *bar = new QWidget(m_context.column);
    bar->setObjectName(QStringLiteral("pnlHideVideoBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 2, 0);
    barRow->addStretch(1);
    sbHidePatientInfo = new QToolButton(bar);
    sbHidePatientInfo->setObjectName(QStringLiteral("sbHidePatientInfo"));
    sbHidePatientInfo->setArrowType(Qt::UpArrow);
    sbHidePatientInfo->setToolTip(HideHint);
    sbHidePatientInfo->setAutoRaise(true);
    sbHidePatientInfo->setFixedSize(28, 14);
    barRow->addWidget(sbHidePatientInfo);
    // The bar is placed just below the video panel only when the column uses a vertical box
    // layout; otherwise it is never added to a layout.
    if (auto *panel = qobject_cast<QVBoxLayout *>(m_context.column->layout()))
        panel->insertWidget(panel->indexOf(m_context.videoPanel) + 1, bar);
    connect(sbHidePatientInfo, &QToolButton::clicked, this, &MainVideoArea::sbHidePatientInfoClick);
}

void MainVideoArea::AlignVideoViews()
{
    // The layout doubles as the done-marker. Both views share the one cell and only one is shown
    // at a time.
    if (pnlVideo->layout())
        return;
    auto *fill = new QGridLayout(pnlVideo);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(imgEV1, 0, 0);
    fill->addWidget(vg1, 0, 0);
}

SettingsLookup MainVideoArea::settingsLookup() const
{
    // An empty lookup is returned when the store is missing or closed or when there is no
    // database.
    if (!m_context.store || !m_context.store->isOpen() || !m_context.db)
        return {};
    return SettingsLookupIn(*m_context.db);
}

bool MainVideoArea::writeSetting(const QString &name, const QString &value, const QString &description) const
{
    // False without a store, so callers can ignore the result when no store is set.
    return m_context.store && m_context.store->write(name, value, description);
}

void MainVideoArea::LoadPhotoVideoSettings()
{
    ::LoadPhotoVideoSettings(photo, settingsLookup());
    // The stored live tint is in force from the capture view's first frame; a value of fewer
    // than three numbers leaves it at none.
    if (m_context.store && m_context.store->isOpen())
        if (const auto tint = ParseLiveOffsets(m_context.store->read(QStringLiteral("WCSetup")))) {
            // The tint goes to the capture view and is also kept in WCSetup, which the card area
            // and the tint dialog read.
            m_views->captureView().setChannelOffsets((*tint)[0], (*tint)[1], (*tint)[2]);
            WCSetup = *tint;
        }
}

TFrmWCSetup1 *MainVideoArea::FrmWCSetup1()
{
    // The dialog is built on first use and reused. Its callbacks read and set the capture view's
    // offsets and record the stored values in WCSetup.
    if (!m_wcSetup1) {
        TFrmWCSetup1::LiveTint tint;
        tint.current = [this] {
            const video::Preview &v = m_views->captureView();
            return std::array<int, 3>{v.redOffset(), v.greenOffset(), v.blueOffset()};
        };
        tint.apply = [this](int r, int g, int b) {
            m_views->captureView().setChannelOffsets(r, g, b);
        };
        tint.stored = [this](int r, int g, int b) { WCSetup = {r, g, b}; };
        m_wcSetup1 = new TFrmWCSetup1(m_context.db, m_context.store, std::move(tint), m_context.window);
    }
    return m_wcSetup1;
}

void MainVideoArea::sbWCSetup1Click()
{
    // The dialog opens only while its button is shown and enabled.
    if (sbWCSetup1->isHidden() || !sbWCSetup1->isEnabled())
        return;
    FrmWCSetup1()->exec();
}

void MainVideoArea::LoadRecordVideoSettings()
{
    ::LoadRecordVideoSettings(record, settingsLookup());
}

bool MainVideoArea::HasVideoDevice()
{
    return m_views->HasVideoDevice();
}

void MainVideoArea::ShowNoDeviceWhenMissing()
{
    if (HasVideoDevice())
        return;
    pnlVideo->setText(NoDeviceCaption);
    // The switch is enabled even without a device so that an item can still be chosen.
    rgVideoSwitch->setEnabled(true);
}

void MainVideoArea::SelectStartVideoSwitch()
{
    const int wanted = m_context.settings().VideoSwitch;
    // The setting counts from 1: a value of 2 selects index 1, 0 selects index -1, and a value
    // above the item count is ignored.
    if (rgVideoSwitch->count() >= wanted)
        rgVideoSwitch->setItemIndex(wanted - 1);
}

bool MainVideoArea::examNumberShown() const
{
    // The entry panel's examination-number field when it is on the window, else the open
    // examination's number.
    if (const auto *edit = m_context.window->findChild<QLineEdit *>(QStringLiteral("EdtJCBH")))
        return !edit->text().isEmpty();
    return !m_context.examNumber().trimmed().isEmpty();
}

void MainVideoArea::rgVideoSwitchClick()
{
    const int item = rgVideoSwitch->itemIndex();
    const AcquisitionSettings s = m_context.settings();
    // When the rule substitutes another item, the group is moved to that item and nothing else
    // happens on this call.
    const int allowed = ApplyVideoConnectionRule(item, s.ConnectVideoAfterNewPatient, m_context.examNumber());
    if (allowed != item) {
        rgVideoSwitch->setItemIndex(allowed);
        return;
    }
    applyButtons(item);
    // The video card may have been changed in the settings while the card was live.
    if (!cardChosen() && m_card->isOpen()) {
        m_card->CloseCard();
        m_card->HideCardPicture();
    }
    switch (VideoSwitchActionFor(item, s.VideoCard)) {
    case VideoSwitchAction::CaptureView:
        SwitchToCaptureView();
        break;
    case VideoSwitchAction::RecordingView:
        StartRecordingPreview();
        break;
    case VideoSwitchAction::Disconnect:
        disconnectAll();
        break;
    case VideoSwitchAction::Playback:
        // Live views and a running recording go on; the playback starts the clip.
        sbVideoSetup2->hide();
        sbStartRecord->hide();
        if (!m_recording->isRecording()) // a paused recording keeps its caption
            resetPauseButton();
        break;
    case VideoSwitchAction::CardCaptureView:
    case VideoSwitchAction::CardRecordView:
        // Every choice reopens the card; a recording through it ends with a listed file.
        StopVideoViews();
        m_recording->StopPlayback();
        sbVideoSetup2->hide();
        sbStartRecord->hide();
        sbPauseRecord->hide();
        // On the card path, VideoCapture opens the card's capture view and the recording item
        // opens its record view.
        if (item == VideoCapture)
            m_card->OpenCardCaptureView();
        else
            m_card->OpenCardRecordView();
        break;
    case VideoSwitchAction::None:
        break;
    }
}

void MainVideoArea::applyButtons(int item)
{
    // Button visibility depends on the item, whether an examination number is shown, whether the
    // player shows a clip, userB1 and the chosen card.
    const VideoButtons b = VideoButtonsFor(item, examNumberShown(), m_playerShowsClip, m_context.userB1(),
                                           m_context.settings().VideoCard);
    ShowCommand(sbCapImg, b.capImg);
    ShowCommand(sbVideoSetup, b.videoSetup);
    grbSel->setVisible(b.grbSel);
    ShowCommand(sbWCSetup1, b.wcSetup1);
    ShowCommand(sbOpenAVI, b.openAVI);
}

void MainVideoArea::resetPauseButton()
{
    sbPauseRecord->setText(QStringLiteral("暂停录像(&P)"));
}

void MainVideoArea::disconnectAll()
{
    // false: the recording ends without a file being added to the list.
    m_recording->FinishRecording(false);
    m_recording->StopPlayback();
    StopVideoViews();
    vg1->clear();
    imgEV1->clear();
    // A recording ends as at the operator's stop, without a file for the list, and does not
    // restart by itself.
    m_recording->stopRestarts();
    sbStartRecord->setText(QStringLiteral("开始录像(&R)"));
    sbVideoSetup2->hide();
    sbStartRecord->hide();
    resetPauseButton();
    sbPauseRecord->hide();
    pnlVideo->setText(NotConnectedCaption);
    // This only acts when the card is the chosen video card.
    CloseCardView();
}

bool MainVideoArea::cardChosen() const
{
    // A VideoCard setting of 1 means the capture card is used.
    return m_context.settings().VideoCard == 1;
}

void MainVideoArea::CloseCardView()
{
    if (!cardChosen())
        return;
    m_card->CloseCard();
    m_card->HideCardPicture();
}

void MainVideoArea::liveViewFailed()
{
    // A recording of the failed device keeps what it got: the file is finished and listed at
    // once, as at the operator's stop, so the operator sees it beside the message below.
    m_recording->FinishRecording(true);
    // A stopped view must not look live: the last frame goes, the panel says that nothing is
    // connected and the capture button goes, so that F2 cannot seem to save a picture.
    const int item = rgVideoSwitch->itemIndex();
    if (item == VideoCapture || item == VideoRecord)
        rgVideoSwitch->setItemIndex(VideoDisconnect); // stops and clears everything
    else
        StopVideoViews();
    imgEV1->clear();
    vg1->clear();
    ShowCommand(sbCapImg, false);
    pnlVideo->setText(HasVideoDevice() ? NotConnectedCaption : NoDeviceCaption);
    // m_failureTold is cleared before each attempt to start a view, so the message is shown once
    // per attempt, not once per failure signal.
    if (m_failureTold)
        return;
    m_failureTold = true;
    ShowError(VideoFailedMessage);
}

void MainVideoArea::SwitchToCaptureView()
{
    // Recording, playback and the recording preview all stop before the capture preview starts on
    // the same device list.
    m_recording->FinishRecording(true);
    m_recording->StopPlayback();
    sbStartRecord->hide();
    sbPauseRecord->hide();
    m_views->StopRecordingPreview();
    vg1->hide();
    imgEV1->show();
    sbVideoSetup2->hide();
    // Choosing a live view is when a camera plugged in since the start is looked for.
    m_views->RescanDevices();
    m_failureTold = false;
    // A failed start takes the same path as a view that stops while running.
    if (!m_views->StartCapturePreview(photo.device, photo.source, photo.width, photo.height, photo.format)) {
        liveViewFailed();
        return;
    }
    // The stored shape and rectangle come back only when partial capture is on.
    if (photo.useShapeCapture) {
        const RestoredSelection r = RestoreCaptureSelection(true, photo.captureShape, photo.shapeRect);
        imgEV1->setTool(r.tool);
        imgEV1->setSelection(r.region);
    }
}

void MainVideoArea::StartRecordingPreview()
{
    // New settings restart the view: a running recording ends with a finished file first.
    m_recording->FinishRecording(true);
    m_recording->StopPlayback();
    StopCapturePreview();
    vg1->show();
    m_views->RescanDevices();
    m_failureTold = false;
    const AcquisitionSettings s = m_context.settings();
    // The rotation and time-stamp settings are read at each start, so a changed setting takes
    // effect on the next switch.
    if (!m_views->StartRecordingPreview(record, s.CapImgRotate, s.AddTimeFlag)) {
        liveViewFailed();
        return;
    }
    ShowCommand(sbStartRecord, true);
    ShowCommand(sbVideoSetup2, true);
    // Focus is moved only if ShowCommand actually left the button visible.
    if (sbStartRecord->isVisible())
        sbStartRecord->setFocus();
}

void MainVideoArea::StopCapturePreview()
{
    m_views->StopCapturePreview();
    imgEV1->hide();
}

void MainVideoArea::StopVideoViews()
{
    m_recording->FinishRecording(true);
    StopCapturePreview();
    m_views->StopRecordingPreview();
    vg1->hide();
}

void MainVideoArea::sbCapImgClick()
{
    // The flag blocks a second still, for example from a double-click or a pedal, while one is
    // being saved.
    if (m_capturing)
        return;
    // Without a picDir provider the folder is empty, and StillSourceFor decides what that means.
    const QString dir = m_context.picDir ? m_context.picDir() : QString();
    const AcquisitionSettings s = m_context.settings();
    const StillSource source = StillSourceFor(rgVideoSwitch->itemIndex(), s.VideoCard, dir);
    // With no source nothing happens at all, and the tab is not switched.
    if (source == StillSource::None)
        return;
    // The folder comes from the database: a missing one is made again (by the still) only
    // inside the image root, never wherever a damaged row points.
    if (!QFileInfo(dir).isDir() && FolderUnderRoot(dir, s.PicBaseDir).isEmpty()) {
        ShowInfo(FoldersOutsideRootMessage({dir}));
        return;
    }
    m_capturing = true;
    StillResult still;
    const QDateTime now = QDateTime::currentDateTime();
    // An exception is reported with the folder; still stays unsaved, so neither the signal nor the
    // sound follows.
    try {
        switch (source) {
        case StillSource::CaptureView: {
            const video::Preview &view = m_views->captureView();
            CaptureViewOptions o;
            o.capImgShape = s.CapImgShape;
            o.selection = imgEV1->selection();
            o.red = view.redOffset();
            o.green = view.greenOffset();
            o.blue = view.blueOffset();
            o.rotate = s.CapImgRotate;
            still = CaptureViewStill(view, dir, o, now);
            // The circle and the ellipse take the place of the operator's selection.
            if (o.capImgShape == 1 || o.capImgShape == 2)
                imgEV1->clearSelection();
            break;
        }
        case StillSource::RecordView:
            // The live recording view's frame, or else the clip the view is playing; either with
            // the line the view shows over it (the time recorded while a recording runs).
            still = m_views->recordingView().isRunning()
                        ? RecordViewStill(m_views->recordingView(), dir, now, vg1->overlayText())
                        : SaveFrameStill(video::WithOverlayText(vg1->frame(), vg1->overlayText()), dir, now);
            break;
        case StillSource::Card:
            still = m_card->CaptureCardStill(dir, now);
            break;
        case StillSource::None:
            break;
        }
    } catch (const std::exception &e) {
        ShowError(StillSaveFailedMessage(dir) + QStringLiteral("\r") + QString::fromLocal8Bit(e.what()));
    }
    // The flag is cleared and the first tab is shown whether or not the still was saved.
    m_capturing = false;
    m_context.tabs->setCurrentIndex(0);
    if (!still.saved())
        return;
    emit stillCaptured(still.path);
    m_shutter->play(video::shutterSoundWav());
}

void MainVideoArea::sbVideoSetupClick()
{
    const int item = rgVideoSwitch->itemIndex();
    // Only the two live items have settings dialogs.
    if (item != VideoCapture && item != VideoRecord)
        return;
    if (cardChosen()) {
        // The board is closed and opened again with the new parameters: a recording ends first.
        m_recording->FinishRecording(true);
        m_card->OpenCardSettings(item == VideoRecord);
    } else if (item == VideoCapture) {
        FrmVideoSetupImgEV()->exec();
    } else {
        FrmVideoSetupVG()->exec();
    }
}

TFrmVideoSetupImgEV *MainVideoArea::FrmVideoSetupImgEV()
{
    if (!m_videoSetupImgEV)
        m_videoSetupImgEV = new TFrmVideoSetupImgEV(*this, m_context.window);
    return m_videoSetupImgEV;
}

TFrmVideoSetupVG *MainVideoArea::FrmVideoSetupVG()
{
    if (!m_videoSetupVG)
        m_videoSetupVG = new TFrmVideoSetupVG(*this, m_context.window);
    return m_videoSetupVG;
}

void MainVideoArea::ShowRecordingDevice(int device)
{
    const video::Preview &view = m_views->recordingView();
    // A view already running on that device is left alone.
    if (view.isRunning() && view.settings().device == device)
        return;
    // The device is swapped into record only for the restart, because StartRecordingPreview reads
    // record when it runs; the stored choice is put back afterwards.
    const RecordVideoSettings stored = record;
    record.device = device;
    StartRecordingPreview();
    record = stored;
}

void MainVideoArea::sbVideoSetup2Click()
{
    if (rgVideoSwitch->itemIndex() != VideoRecord)
        return;
    // Built on first use. applyPicture changes only the live view, while storePicture also keeps
    // the four values in record and writes them to the store.
    if (!m_videoSetup2) {
        m_videoSetup2 = new TFrmVideoSetup2VG(m_context.window);
        m_videoSetup2->applyPicture = [this](const TFrmVideoSetup2VG::Picture &p) {
            m_views->recordingView().setPictureAdjustments(p[0], p[1], p[2], p[3]);
        };
        m_videoSetup2->storePicture = [this](const TFrmVideoSetup2VG::Picture &p) {
            record.brightness = p[0];
            record.contrast = p[1];
            record.hue = p[2];
            record.saturation = p[3];
            writeSetting(QStringLiteral("VideoBrightness2"), QString::number(p[0]), QStringLiteral("录像的视频亮度"));
            writeSetting(QStringLiteral("VideoContrast2"), QString::number(p[1]), QStringLiteral("录像的视频对比度"));
            writeSetting(QStringLiteral("VideoHue2"), QString::number(p[2]), QStringLiteral("录像的色度"));
            writeSetting(QStringLiteral("VideoSat2"), QString::number(p[3]), QStringLiteral("录像的饱和度"));
        };
    }
    const video::PreviewSettings now = m_views->recordingView().settings();
    // The dialog starts from the live view's current values, not from the stored ones.
    m_videoSetup2->showFor({now.brightness, now.contrast, now.hue, now.saturation});
}

void MainVideoArea::imgEV1DblClick()
{
    // A double-click captures only when the capture button is shown.
    if (!sbCapImg->isHidden())
        sbCapImgClick();
}

void MainVideoArea::imgEV1KeyDown()
{
    // Escape leaves only the capture view's full screen.
    if (m_captureFull)
        ToggleCaptureFullScreen();
}

void MainVideoArea::sbHidePatientInfoClick()
{
    m_areaHidden = !m_areaHidden;
    sbHidePatientInfo->setArrowType(m_areaHidden ? Qt::DownArrow : Qt::UpArrow);
    sbHidePatientInfo->setToolTip(m_areaHidden ? ShowHint : HideHint);
    // The report area below takes the freed height; running views go on.
    m_context.videoPanel->setFixedHeight(m_areaHidden ? 0 : VideoAreaHeight);
    m_context.videoPanel->setVisible(!m_areaHidden);
    pnlVideoControl->setFixedHeight(m_areaHidden ? 0 : ControlPanelHeight);
}

void MainVideoArea::miFullScreenClick()
{
    // Playback uses vg1, so it shares the recording view's full-screen state.
    switch (rgVideoSwitch->itemIndex()) {
    case VideoCapture: ToggleCaptureFullScreen(); break;
    case VideoRecord:
    case VideoPlayback: ToggleRecordFullScreen(); break;
    default: break;
    }
}

void MainVideoArea::ToggleCaptureFullScreen()
{
    toggleFullScreen(imgEV1, m_captureFull);
}

void MainVideoArea::ToggleRecordFullScreen()
{
    toggleFullScreen(vg1, m_recordFull);
}

void MainVideoArea::toggleFullScreen(QWidget *view, bool &state)
{
    // The state is flipped first, and the same flag then says which direction to go.
    state = !state;
    const bool full = state;
    // Everything but the video picture gives way; the window covers the screen.
    QList<QWidget *> giveWay = m_context.besideVideo;
    // The control panel and the bar holding the hide arrow also give way.
    giveWay << pnlVideoControl << sbHidePatientInfo->parentWidget();
    for (QWidget *w : giveWay)
        w->setVisible(!full);
    QWidget *window = m_context.window;
    // Without a window manager the states change nothing on screen: the window is given the
    // screen, and its place back, here.
    const bool managed = ui::WindowManagerRunning();
    if (full) {
        // The panel's fixed height is lifted so it can fill the screen; leaving full screen sets
        // VideoAreaHeight again.
        m_context.videoPanel->setMinimumHeight(0);
        m_context.videoPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        // The state and geometry are saved before anything changes, so leaving full screen has
        // them to restore.
        m_stateBeforeFull = window->windowState();
        m_geometryBeforeFull = window->geometry();
        // A window of fixed size would keep that size on the whole screen; leaving full screen
        // gives the window its own size back.
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!managed && window->screen())
            window->setGeometry(window->screen()->geometry());
        // The full-screen flag is added to the earlier state, so a maximized bit is kept
        // underneath it.
        window->setWindowState(m_stateBeforeFull | Qt::WindowFullScreen);
        view->setFocus();
    } else {
        m_context.videoPanel->setFixedHeight(VideoAreaHeight);
        window->setWindowState(m_stateBeforeFull);
        // A window manager puts a window back where it was by the geometry it last saw, which
        // may be the full screen's by then: the window's own goes with the request.
        if (!(m_stateBeforeFull & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !managed) {
            window->setGeometry(m_geometryBeforeFull);
            // Giving a geometry clears the state without a window manager; it is kept.
            window->setWindowState(m_stateBeforeFull);
        }
    }
}

void MainVideoArea::removeSelectionTools()
{
    // Clears the active tool; the selection itself is cleared separately by the callers.
    imgEV1->setTool(imaging::Shape::None);
}

void MainVideoArea::rgCapTypeClick()
{
    removeSelectionTools();
    // Any index other than 1 means full capture: the combo is disabled, the selection cleared and
    // 0 stored.
    if (rgCapType->itemIndex() != 1) {
        cbSelType->setEnabled(false);
        imgEV1->clearSelection();
        photo.useShapeCapture = false;
        writeSetting(QStringLiteral("UseShapeCapture"), QStringLiteral("0"), QStringLiteral("使用部份采集功能"));
        return;
    }
    cbSelType->setEnabled(true);
    photo.useShapeCapture = true;
    writeSetting(QStringLiteral("UseShapeCapture"), QStringLiteral("1"), QStringLiteral("使用部份采集功能"));
    // Applies the combo's current tool and stores CaptureShape at once.
    cbSelTypeChange();
}

void MainVideoArea::cbSelTypeChange()
{
    removeSelectionTools();
    imgEV1->clearSelection();
    const int tool = cbSelType->currentIndex();
    // Partial capture needs rgCapType at 1 and a tool index within the list: index 2 gives a
    // polygon, while index -1 or full capture stores -1.
    const bool partial = rgCapType->itemIndex() == 1 && tool >= 0 && tool < int(std::size(SelectionTools));
    photo.captureShape = partial ? tool : -1;
    if (partial)
        imgEV1->setTool(SelectionTools[tool]);
    writeSetting(QStringLiteral("CaptureShape"), QString::number(photo.captureShape), QStringLiteral("采集图片的形状"));
}

void MainVideoArea::imgEV1SelectionChange()
{
    const QRect r = imgEV1->selection().bounds();
    // The rectangle is stored as left, top, left plus width, top plus height: a 100 by 50
    // selection at (10, 20) becomes {10, 20, 110, 70}.
    photo.shapeRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    writeSetting(QStringLiteral("ShapeCaptureSize"), ShapeCaptureSizeText(r), QStringLiteral("部份采集的坐标参数"));
}
