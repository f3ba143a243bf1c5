#pragma once

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QTabWidget;
class QWidget;
class SysParamStore;

namespace sql {
class Database;
}

// The stored settings the video area follows. Read again at each use, so that a change of the
// settings during the run is in force at once.
struct AcquisitionSettings
{
    // 1: the capture card in place of video devices.
    int VideoCard = 0;
    // The view chosen at start: 0 none, 1 the capture view, 2 the recording view.
    int VideoSwitch = 0;
    // "1": video connects only with an examination open.
    QString ConnectVideoAfterNewPatient = QStringLiteral("1");
    bool AddTimeFlag = false;
    int CapImgRotate = 0;
    int CapImgShape = 0;
    // The root of the examinations' image folders.
    QString PicBaseDir;
    bool VideoNameDialog = false;
    // The program that edits a recording.
    QString VideoProcApp;
};

// What the video area gets from the window that holds it, when it is made. The area owns every
// control it creates inside these widgets and tells the window what it must learn by signals.
struct AcquisitionContext
{
    // The window: parent of the area's dialogs and menus, the window that goes full screen and
    // whose entry field shows the examination's number.
    QWidget *window = nullptr;
    // The column that holds the video panel; the bar that hides the video goes under the panel.
    QWidget *column = nullptr;
    // The video panel: the live views and the control panel.
    QFrame *videoPanel = nullptr;
    // The tabs of the examination's images and videos; the video list fills the videos' tab.
    QTabWidget *tabs = nullptr;
    QWidget *videosTab = nullptr;
    // The rest of the window, which gives way to a video shown full screen.
    QList<QWidget *> besideVideo;

    std::function<AcquisitionSettings()> settings;
    // The open examination's number (empty while none is open) and its folders.
    std::function<QString()> examNumber;
    std::function<QString()> picDir;
    std::function<QString()> videoDir;
    // The logged-in user's B1 right field, which allows the video settings.
    std::function<QString()> userB1;

    // The settings store and the main connection (null without a data module).
    SysParamStore *store = nullptr;
    sql::Database *db = nullptr;
};
