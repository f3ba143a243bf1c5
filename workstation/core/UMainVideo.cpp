// The main window's video area: what it gets from the window, and what the window learns from it.
#include "workstation/acquisition/FootSwitches.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"

#include "platform/ui/CommandBar.h"
#include "platform/ui/GradientPanel.h"

#include <QFrame>
#include <QTabWidget>

void TFrmMain::assembleVideo()
{
    AcquisitionContext c;
    c.window = this;
    c.column = Panel1;
    c.videoPanel = pnlVideoMain;
    c.tabs = xpPC2;
    c.videosTab = tsVideos;
    c.besideVideo = {pnlTitle, xppnlInfo, mobMenu, xpPC2, Panel2};
    c.settings = [this] {
        AcquisitionSettings a;
        a.VideoCard = settings.VideoCard;
        a.VideoSwitch = settings.VideoSwitch;
        a.ConnectVideoAfterNewPatient = settings.ConnectVideoAfterNewPatient;
        a.AddTimeFlag = settings.AddTimeFlag;
        a.CapImgRotate = settings.CapImgRotate;
        a.CapImgShape = settings.CapImgShape;
        a.PicBaseDir = settings.PicBaseDir;
        a.VideoNameDialog = settings.VideoNameDialog;
        a.VideoProcApp = settings.VideoProcApp;
        return a;
    };
    c.examNumber = [this] { return FCurrentExamNo; };
    c.picDir = [this] { return CurrentPicDir(); };
    c.videoDir = [this] { return CurrentVideoDir(); };
    c.userB1 = [this] { return FCurrentUserB1; };
    if (DMMain) {
        c.store = &DMMain->settings;
        c.db = &DMMain->ADOConMain;
    }
    videoArea = new MainVideoArea(std::move(c), this);
    footSwitches = new FootSwitches(*videoArea, [this] { return m_printing; }, this);

    connect(videoArea, &MainVideoArea::stillCaptured, imgEMV1, &ThumbStrip::addCapturedImage);
    RecordingArea *recording = &videoArea->recording();
    if (ExamRecordController *cmd = recordCommands.get()) {
        connect(cmd, &ExamRecordController::examOpened, recording,
                [recording](const QString &, const QString &, const QString &videoDir) {
                    recording->ListVideos(videoDir);
                });
        connect(cmd, &ExamRecordController::examClosed, recording, &RecordingArea::ClearVideoList);
        connect(cmd, &ExamRecordController::examDeleting, recording, &RecordingArea::ExamDeleting);
    }
}

void TFrmMain::StopVideoViews()
{
    if (videoArea)
        videoArea->StopVideoViews();
}
