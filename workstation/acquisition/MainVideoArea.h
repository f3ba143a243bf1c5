#pragma once

#include "workstation/acquisition/AcquisitionContext.h"
#include "workstation/acquisition/VideoSettings.h"
#include "workstation/acquisition/VideoViews.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <array>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class TFrmWCSetup1;
class CaptureView;
class CardArea;
class TFrmVideoSetup2VG;
class TFrmVideoSetupImgEV;
class TFrmVideoSetupVG;
class RecordingArea;

namespace ui {
class RadioGroup;
}
namespace video {
class SoundPlayer;
class VideoWidget;
} // namespace video

// The main window's video area: the live views in the video panel, the video switch and the
// buttons of the video-control panel, still capture, hiding the area (F12) and full screen. The
// switch is the only owner of the live views: every start and stop goes through it.
class MainVideoArea final : public QObject
{
    Q_OBJECT
public:
    MainVideoArea(AcquisitionContext context, QObject *parent);
    ~MainVideoArea() override;

    // The controls, named as everywhere else in the workstation.
    QLabel *pnlVideo = nullptr; // behind the views; shows the connection state
    CaptureView *imgEV1 = nullptr;
    video::VideoWidget *vg1 = nullptr;
    QFrame *pnlVideoControl = nullptr;
    ui::RadioGroup *rgVideoSwitch = nullptr;
    QToolButton *sbCapImg = nullptr, *sbVideoSetup = nullptr, *sbWCSetup1 = nullptr;
    QToolButton *sbVideoSetup2 = nullptr, *sbStartRecord = nullptr, *sbOpenAVI = nullptr;
    QToolButton *sbPauseRecord = nullptr;
    QGroupBox *grbSel = nullptr;
    ui::RadioGroup *rgCapType = nullptr;
    QComboBox *cbSelType = nullptr;
    QToolButton *sbHidePatientInfo = nullptr;
    QMenu *popVideoWin = nullptr;
    QAction *miFullScreen = nullptr;

    // The stored settings of the two views, loaded at the window's first show; the video settings
    // screens replace them.
    PhotoVideoSettings photo;
    RecordVideoSettings record;

    // The stored live tint (WCSetup): set at start-up and by "保存退出" / "恢复默认" of the
    // live tint screen; the capture card reads it.
    std::array<int, 3> WCSetup{0, 0, 0};
    // The live tint screen, made on first use and kept (its bars stay as they were left).
    TFrmWCSetup1 *FrmWCSetup1();

    VideoViews &views() { return *m_views; }
    // Recording, the video list and playback.
    RecordingArea &recording() { return *m_recording; }
    // The capture card, used in place of video devices when the settings choose it.
    CardArea &card() { return *m_card; }
    // "视频效果设置" (null until first opened).
    TFrmVideoSetup2VG *videoSetup2() const { return m_videoSetup2; }
    // The video devices' settings screens, made at their first use and kept for the run.
    TFrmVideoSetupImgEV *FrmVideoSetupImgEV();
    TFrmVideoSetupVG *FrmVideoSetupVG();
    bool cardChosen() const;
    // With the card: its capture stopped, the board closed and its picture hidden (playback).
    void CloseCardView();

    // The first show: the two settings, then the "no device" caption.
    void LoadPhotoVideoSettings();
    void LoadRecordVideoSettings();
    bool HasVideoDevice();
    void ShowNoDeviceWhenMissing();
    // The start-up view when video may connect without an examination: VideoSwitch 1 the
    // capture view, 2 the recording view, 0 none.
    void SelectStartVideoSwitch();
    // The views fill the video panel.
    void AlignVideoViews();

    void SwitchToCaptureView();
    void StartRecordingPreview();
    // The recording view shows `device` with the other stored settings (the settings screen's
    // device list); nothing happens when it shows that device already.
    void ShowRecordingDevice(int device);
    void StopCapturePreview();
    // Every live view stopped and hidden (leaving the program).
    void StopVideoViews();
    void ToggleCaptureFullScreen();
    void ToggleRecordFullScreen();

    bool videoAreaHidden() const { return m_areaHidden; }
    bool captureFullScreen() const { return m_captureFull; }
    bool recordFullScreen() const { return m_recordFull; }
    // The recording view's player shows a clip (set by the playback).
    void setPlayerShowsClip(bool on) { m_playerShowsClip = on; }

    // Where stills go: the open examination's image folder (replaceable for tests).
    void setPicDirSource(std::function<QString()> source) { m_context.picDir = std::move(source); }

    const AcquisitionContext &context() const { return m_context; }
    // Writes a stored setting; false when there is no store or the write failed.
    bool writeSetting(const QString &name, const QString &value, const QString &description) const;

signals:
    // A still was written; the window puts it on its strip.
    void stillCaptured(const QString &path);

public slots:
    void rgVideoSwitchClick();
    void sbCapImgClick();
    void sbVideoSetupClick();
    void sbVideoSetup2Click();
    void sbWCSetup1Click();
    void sbHidePatientInfoClick();
    void miFullScreenClick();
    void imgEV1DblClick();
    void imgEV1KeyDown();
    void rgCapTypeClick();
    void cbSelTypeChange();
    void imgEV1SelectionChange();

private:
    void buildViews();
    // A live view that could not start or stopped on its own.
    void liveViewFailed();
    void buildControlPanel();
    void applyButtons(int item);
    void disconnectAll();
    void resetPauseButton();
    void toggleFullScreen(QWidget *view, bool &state);
    void removeSelectionTools();
    bool examNumberShown() const;
    SettingsLookup settingsLookup() const;

    AcquisitionContext m_context;
    std::unique_ptr<VideoViews> m_views;
    TFrmWCSetup1 *m_wcSetup1 = nullptr;
    RecordingArea *m_recording = nullptr; // a child, deleted before the views
    CardArea *m_card = nullptr;           // a child
    TFrmVideoSetup2VG *m_videoSetup2 = nullptr; // made at its first use, kept for the run
    TFrmVideoSetupImgEV *m_videoSetupImgEV = nullptr;
    TFrmVideoSetupVG *m_videoSetupVG = nullptr;
    std::unique_ptr<video::SoundPlayer> m_shutter;
    bool m_playerShowsClip = false;
    bool m_capturing = false;
    bool m_failureTold = false; // one message per attempt to go live
    bool m_areaHidden = false;
    bool m_captureFull = false;
    bool m_recordFull = false;
    Qt::WindowStates m_stateBeforeFull;
    QRect m_geometryBeforeFull;
};
