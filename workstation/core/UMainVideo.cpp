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

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QTabWidget>

// Hands the video area its widgets and lambdas instead of the window itself. The settings lambda
// copies nine fields each time it is called, so changes the setup screen makes to the running
// window's settings reach the video area on its next call.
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
    // Without the data module, the store and database pointers are left as the context had them.
    if (DMMain) {
        c.store = &DMMain->settings;
        c.db = &DMMain->ADOConMain;
    }
    videoArea = new MainVideoArea(std::move(c), this);
    // The foot switches ask m_printing on each press, through the lambda, rather than keeping a
    // copy.
    footSwitches = new FootSwitches(*videoArea, [this] { return m_printing; }, this);

    // Each captured still goes straight into the thumbnail strip.
    connect(videoArea, &MainVideoArea::stillCaptured, imgEMV1, &ThumbStrip::addCapturedImage);
    RecordingArea *recording = &videoArea->recording();
    // When there is no record controller, none of the recording hooks below are connected.
    if (ExamRecordController *cmd = recordCommands.get()) {
        // A recording of the examination the window leaves ends with it; the operator, who may
        // not be looking at the video, is told where its file went.
        const auto tellWhenEnded = [this, recording](const std::function<void()> &leave) {
            // The state and file name are read before leave(), so the message can name the file
            // that was being recorded even after the list has changed.
            const bool wasRecording = recording->isRecording();
            const QString file = recording->FLastRecordingFile;
            leave();
            // The message appears only when a recording that was running has been stopped by the
            // call. For a file /pics/E42/v1.avi, the detail names folder E42 and file v1.avi.
            if (wasRecording && !recording->isRecording())
                showStatus(QStringLiteral("录像已停止并保存：") + QFileInfo(file).fileName(),
                           QStringLiteral("检查编号 %1 的录像已停止，文件已保存在该检查中：%2")
                               .arg(QFileInfo(file).dir().dirName(), QFileInfo(file).fileName()));
        };
        connect(cmd, &ExamRecordController::examOpened, recording,
                [recording, tellWhenEnded](const QString &, const QString &, const QString &videoDir) {
                    // Capturing by reference is enough because tellWhenEnded runs the lambda at
                    // once, inside this call.
                    tellWhenEnded([&] { recording->ListVideos(videoDir); });
                });
        connect(cmd, &ExamRecordController::examClosed, recording,
                [recording, tellWhenEnded] { tellWhenEnded([&] { recording->ClearVideoList(); }); });
        // Deleting an examination goes to the recording area with no status message.
        connect(cmd, &ExamRecordController::examDeleting, recording, &RecordingArea::ExamDeleting);
    }
}

// Does nothing when the video area was never built.
void TFrmMain::StopVideoViews()
{
    if (videoArea)
        videoArea->StopVideoViews();
}
