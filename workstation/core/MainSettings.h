#pragma once

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>
#include <functional>

class SysParamStore;

// The settings the main window keeps for the whole run, read once when it is created. Every field
// is read leniently: a value that is missing or unreadable gives the documented default.
struct MainSettings
{
    QString UnitName, ReportTitle, USGXH, USGCJ;
    QString ModPicBaseDir, WordReportDir, PicBaseDir, VideoBaseDir;
    // "新增患者后才能连接到视频"; a missing or empty key counts as "1".
    QString ConnectVideoAfterNewPatient = QStringLiteral("1");
    QString DCPicDir;
    bool DCDelOld = false;
    bool AddTimeFlag = false;
    // 0 selects no view at start, 1 the capture view, 2 the recording view; never below 0.
    int VideoSwitch = 0;
    int ZDCKStyle = 0;
    int UseRepShenHe = 0;
    int UseRepImageFlag = 0;
    int DJStyle = 0;
    bool VideoNameDialog = false;
    // Minutes, always within 5..40.
    int RecordTimeOut = 20;
    int VideoCard = 0;
    QString VideoProcApp, AutoBakDir, YHKB;
    int AutoBakDay = 0;
    QTime AutoBakTime = QTime(13, 30);
    bool UseDictDefaultValue = false;
    bool UsePartParam = false;
    QString FixedScreenSize, FixedScreenPosition;
    QString ConfirmAddNewPatient;
    int CapImgRotate = 0;
    int CapImgShape = 0;
    // Read but used by nothing else in the system.
    int EnableStoreSCP = 0;
    int StoreSCPPort = 2008;
    QString StoreSCPAETitle, StoreSCPTempDir;

    using Reader = std::function<QString(const QString &key)>;
    static MainSettings read(const Reader &readKey);
};

// Settings-key reading helpers: an integer when the trimmed text is one, otherwise the fallback.
int SettingInt(const QString &text, int fallback = 0);

// The weekly backup time is stored as "HH:mm:ss"; older values in other forms ("13:30",
// "1:30:00 PM") still read. Anything else gives 13:30.
QTime ReadAutoBakTime(const QString &text);
QString AutoBakTimeText(const QTime &time);

// The four data folders the workstation keeps under its application folder unless the settings
// name others: key, folder name under AppDir, description written with a new row.
struct DefaultFolder
{
    const char *key;
    const char *folder;
    const char *description;
};
extern const DefaultFolder DefaultFolders[4];

// Makes sure each folder key names a folder: a missing key, or one whose trimmed value is empty or
// "空", gets its default folder under appDir (created) and the key is written (as a default: a
// file not yet known sound gets it once it is). Does nothing while the store is closed.
void EnsureDefaultFolders(SysParamStore &store, const QString &appDir);

// Where the main window goes. Fixed: its design client width, a single border without maximise
// button, its frame's top-left corner at topLeft and its frame height as given. Otherwise
// maximised without a border.
struct WindowPlacement
{
    bool fixed = false;
    QPoint topLeft;
    int frameHeight = 0;
};
inline constexpr int MainDesignWidth = 1016;
inline constexpr int MainDesignHeight = 711;

// screen: the whole screen; workAreaHeight: the height of the desktop's work area.
WindowPlacement PlaceMainWindow(const QSize &screen, int workAreaHeight,
                                const QString &fixedScreenSize, const QString &fixedScreenPosition);

// What F10 and the title bar's double-click do. The stored key decides, not the placement: with
// FixedScreenSize 1 the window goes between minimised and normal; with any other value (absent
// too, even when the window was placed at its fixed size) a maximised window is minimised and any
// other is maximised.
enum class TitleToggle { Minimise, ShowNormal, Maximise };
TitleToggle TitleBarToggle(const QString &fixedScreenSize, Qt::WindowStates state);

// The title bar's clock text.
QString ClockText(const QDateTime &now);

// What a function key on the main window does. None for a key that is not one of them or that
// comes with a modifier or a mouse button held down.
enum class FunctionKeyAction {
    None,
    CaptureImage,     // F2
    Record,           // F3
    PrintA4,          // F4
    PrintB5,          // F5
    ImageProcess,     // F6
    Vocabulary,       // F7
    PreviousPatient,  // F8
    NextPatient,      // F9
    ToggleMinimised,  // F10
    LivePseudoColour, // F11
    HideVideoArea,    // F12
};
FunctionKeyAction MapFunctionKey(int key, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButtons buttons);
