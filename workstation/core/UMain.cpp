/*
 * The workstation's main window. The constructor copies the designer's widgets into named members,
 * builds the command bar and the colour and input-method menus, and filters every key in the
 * application so that function keys reach FormKeyDown before the focused control. It then
 * assembles the parts and runs FormCreate, which reads the settings, makes the data folders and
 * places the window. The first show does one-time work: it opens the foot-switch ports, loads the
 * video settings and may open the start-up exam. With a fixed placement the window keeps a fixed
 * size, which is fitted again on moves, state changes and activation because the frame is only
 * known once it is on screen. Closing goes through a small state machine so that leaving runs once
 * and cannot start again while it is running.
 */
#include "workstation/core/UMain.h"
#include "ui_UMain.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "common/InfoPanelColours.h"
#include "common/Manuals.h"
#include "common/Services.h"
#include "common/UAbout.h"
#include "platform/sql/SqlError.h"
#include "platform/system/Folders.h"
#include "platform/system/InputMethodService.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/WinColor.h"
#include "platform/ui/WindowManager.h"
#include "workstation/core/MainCommands.h"
#include "common/PendingCommands.h"
#include "workstation/core/UChgPWD.h"
#include "workstation/core/UDMMain.h"
#include "workstation/acquisition/FootSwitches.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/acquisition/RecordingArea.h"
#include "workstation/core/ULogin.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "common/ReportTextIndex.h"
#include "workstation/records/PatientSearch.h"
#include "workstation/exchange/UPatientInfoCDWiz.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <utility>

// Kept outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a namespace;
// it registers the MainIcons resource so that the ":/icons/..." paths below resolve.
static void initMainIcons()
{
    Q_INIT_RESOURCE(MainIcons);
}

// Set by the constructor and cleared by the destructor only while it still points at that window.
TFrmMain *FrmMain = nullptr;
// Caption of the chosen input method. Empty means none, and activation then switches nothing.
QString FavorIMEName;

namespace {

// The images' and videos' tabs beside the video area, as designed.
constexpr int SideTabsDesignWidth = 157;

// Only the program title and the maker's web and mail lines come from shared constants; every
// other line is fixed here for the workstation.
AboutTexts WorkstationAboutTexts()
{
    AboutTexts t;
    t.programTitle = QString::fromUtf8(ProgramTitle);
    t.titleLine = QStringLiteral("Tessaly 红外成像检查工作站 V8.0");
    t.versionLine = QStringLiteral("版本号：8.0 单机版");
    t.notice = QStringLiteral("本软件受著作权法保护，未经许可不得复制、修改或分发。");
    t.serviceLine = QStringLiteral("使用中如有问题，请与本院设备管理部门联系。");
    t.web = QString::fromUtf8(MakerWeb);
    t.mail = QString::fromUtf8(MakerMail);
    return t;
}

// Each command's icon is named after the command, so "mxbHelp" loads ":/icons/mxbHelp.svg".
QIcon commandIcon(const char *name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TFrmMain>())
{
    // Set first, so that anything reached through the global during the rest of construction
    // already finds this window.
    FrmMain = this;
    initMainIcons();
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmMain"));

    // The designer object still holds the widgets; these members are only the names the rest of
    // the program uses for them.
    pnlTitle = m_ui->pnlTitle;
    lbTitle = m_ui->lbTitle;
    Label2 = m_ui->Label2;
    lbUserName = m_ui->lbUserName;
    lbTime = m_ui->lbTime;
    lbStatus = m_ui->lbStatus;
    imgOEMLogo = m_ui->imgOEMLogo;
    mobMenu = m_ui->mobMenu;
    xppnlInfo = m_ui->xppnlInfo;
    pnlEntryFields = m_ui->pnlEntryFields;
    pnlPatientButtons = m_ui->pnlPatientButtons;
    sbExit = m_ui->sbExit;
    sbDetailInfo = m_ui->sbDetailInfo;
    sbGetOEMInterfaceData = m_ui->sbGetOEMInterfaceData;
    Panel1 = m_ui->Panel1;
    pnlVideoMain = m_ui->pnlVideoMain;
    Panel2 = m_ui->Panel2;
    xpPC2 = m_ui->xpPC2;
    tsImages = m_ui->tsImages;
    tsVideos = m_ui->tsVideos;

    sbDetailInfo->hide();
    sbExit->setIcon(QIcon(QStringLiteral(":/icons/sbExit.svg")));
    pnlVideoMain->setStyleSheet(QStringLiteral(
        "QFrame#pnlVideoMain { background: qradialgradient(cx:0.5, cy:0.5, radius:0.8, "
        "fx:0.5, fy:0.5, stop:0 #26303b, stop:1 #07090c); border: 1px solid #0b1015; }"));
    Panel2->setStyleSheet(QStringLiteral("QFrame#Panel2 { background: #f4f7fb; }"));
    xpPC2->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { background: #ffffff; border: 1px solid #b6c8de; }"
        "QTabBar::tab { padding: 4px 1px; min-width: 70px; }"));
    // The tabs share the whole bar with no scroll buttons, so fitSideTabs must make the widget
    // wide enough for every caption.
    xpPC2->tabBar()->setExpanding(true);
    xpPC2->tabBar()->setUsesScrollButtons(false);
    QFont titleFont = lbTitle->font();
    titleFont.setPointSize(13);
    titleFont.setBold(true);
    lbTitle->setFont(titleFont);
    QFont clockFont = lbTime->font();
    clockFont.setFamily(QStringLiteral("DejaVu Sans Mono"));
    lbTime->setFont(clockFont);
    // Set before the colour object exists, so the title bar has a colour from the first paint on.
    pnlTitle->setSingleColor(ui::colorFromWinColor(InfoPanelColours::DesignTitleColor));

    buildCommandBar();
    // Must run before m_colours is made: the Parts take mtGradientFill, which buildMenus creates.
    // The menus' lambdas only dereference m_colours when they are triggered, which is later.
    buildMenus();
    // Switching the fill here refills only the information panel; the title bar keeps its colour.
    m_colours = std::make_unique<InfoPanelColours>(InfoPanelColours::Parts{
        this, xppnlInfo, pnlTitle, mtGradientFill, &ReadSysParam, &WriteSysParam,
        [this] { updateTitleTextColour(); }, false});

    // The clock in the title bar, refreshed once a second.
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &TFrmMain::Timer3Timer);
    // Started by FormCreate only when the backup settings are usable; this constructor connects
    // nothing to its timeout.
    tmAutoBak = new QTimer(this);
    tmAutoBak->setObjectName(QStringLiteral("tmAutoBak"));
    tmAutoBak->setInterval(30000);

    connect(sbExit, &QToolButton::clicked, this, &TFrmMain::sbExitClick);
    // Watching these lets a double click on the title bar, or on a widget placed directly in it,
    // toggle the window state in eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(pnlTitle), static_cast<QWidget *>(lbTitle),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(lbUserName),
                       static_cast<QWidget *>(lbTime), static_cast<QWidget *>(imgOEMLogo)})
        w->installEventFilter(this);
    // Lets a right-button release on the information panel open its colour menu.
    xppnlInfo->installEventFilter(this);
    connect(pnlTitle, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popmTopBgColor->popup(pnlTitle->mapToGlobal(at)); });
    // The window sees every key before the focused control does.
    qApp->installEventFilter(this);
    ui::CentreDialogs();
    ui::TakeKeyboardWhenShown(this);

    // FormCreate calls into videoArea and footSwitches, so it runs after the assemble steps.
    // fitSideTabs runs after them as well, so it measures the filled tabs.
    assembleParts();
    assembleVideo();
    fitSideTabs();
    FormCreate();
    HidePendingCommands(this);
    // Called once directly so the clock shows the time at once instead of after the first second.
    Timer3Timer();
    Timer3->start();
}

TFrmMain::~TFrmMain()
{
    // The application-wide filter has to go with the window, or qApp would keep sending events to
    // a destroyed object.
    qApp->removeEventFilter(this);
    // A newer window that has already taken the global keeps it.
    if (FrmMain == this)
        FrmMain = nullptr;
}

// Adds the groups, then one button per MainCommands entry in table order. The indexes into b below
// tie each member to its position in that table, so reordering the table reassigns every pointer,
// and the table needs at least 35 entries.
void TFrmMain::buildCommandBar()
{
    mobMenu->setCaption(QStringLiteral("系统主菜单"));
    for (const MainCommandGroup &g : MainCommandGroups)
        mobMenu->addGroup(QString::fromLatin1(g.name), QString::fromUtf8(g.caption));
    QList<QToolButton *> b;
    for (const MainCommand &c : MainCommands)
        b.append(mobMenu->addButton(c.group, QString::fromLatin1(c.name),
                                    QString::fromUtf8(c.caption), QString::fromUtf8(c.hint),
                                    commandIcon(c.name)));
    mxbOpenPatient = b[0];
    mxbSavePatient = b[1];
    mxbDelPatient = b[2];
    mxbReportChgLog = b[3];
    mxbBookingCheck = b[4];
    mxbImportImg = b[5];
    mxbDelImg = b[6];
    mxbImgProc = b[7];
    mxbImgFlag = b[8];
    mxbDelImgFlag = b[9];
    mxbImgPosFlag = b[10];
    mxbDelImgPosFlag = b[11];
    mxbImportPhotoFromDC = b[12];
    mxbBatchImportDC = b[13];
    mxbZDCK = b[14];
    mxbBLDZ = b[15];
    mxbPartParmSetup = b[16];
    mxbPrintA4 = b[17];
    mxbPrint16K = b[18];
    mxbWordPrint = b[19];
    mxbPrintA4F = b[20];
    mxbPrint16KF = b[21];
    mxbA4ModEdit = b[22];
    mxb16KtModEdit = b[23];
    mxbWordModEdit = b[24];
    mxbGZLTJ = b[25];
    mxbQryPatientInfo = b[26];
    mxbCreateExamCD = b[27];
    mxbSysSetup = b[28];
    mxDictSetup = b[29];
    mxUserMgr = b[30];
    mxbDBBackReStore = b[31];
    mxbChgPWD = b[32];
    mxbHelp = b[33];
    mxbAbout = b[34];
    // The save command starts disabled.
    mxbSavePatient->setEnabled(false);
    // Commands of this window; every other button gets its handler from the part that owns it.
    connect(mxbWordPrint, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons2Click);
    connect(mxbChgPWD, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders5Buttons5Click);
    connect(mxbHelp, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders6Buttons0Click);
    connect(mxbAbout, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders6Buttons1Click);
}

// ApplyUserRights pairs this list index by index with VisibleCommandButtons, so both must follow
// the same order.
QList<QToolButton *> TFrmMain::commandButtons() const
{
    return mobMenu->allButtons();
}

void TFrmMain::buildMenus()
{
    popmInfoBgColor = new QMenu(this);
    popmInfoBgColor->setObjectName(QStringLiteral("popmInfoBgColor"));
    auto add = [](QMenu *menu, const char *name, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mtBgColor1 = add(popmInfoBgColor, "mtBgColor1", QStringLiteral("设置背景渐变起始色(&1)"));
    mtBgColor2 = add(popmInfoBgColor, "mtBgColor2", QStringLiteral("设置背景渐变终止色(&2)"));
    mtSingleBgColor = add(popmInfoBgColor, "mtSingleBgColor", QStringLiteral("设置单一背景色(&3)"));
    mtGradientFill = add(popmInfoBgColor, "mtGradientFill", QStringLiteral("取消背景渐变(&4)"));
    mtGradientFill->setCheckable(true);
    popmInfoBgColor->addSeparator();
    // The submenu always starts with the "不设置" item and a separator, and BuildFavorIMEMenu keeps
    // exactly those first two actions.
    mtFavorIME = popmInfoBgColor->addMenu(QStringLiteral("常用输入法"));
    mtFavorIME->setObjectName(QStringLiteral("mtFavorIME"));
    mtSetFavorIME = add(mtFavorIME, "mtSetFavorIME", QStringLiteral("不设置"));
    mtFavorIME->addSeparator();
    connect(mtBgColor1, &QAction::triggered, this, [this] { m_colours->pickGradientStart(); });
    connect(mtBgColor2, &QAction::triggered, this, [this] { m_colours->pickGradientEnd(); });
    connect(mtSingleBgColor, &QAction::triggered, this, [this] { m_colours->pickPlainColour(); });
    connect(mtGradientFill, &QAction::triggered, this, [this] { m_colours->switchFill(); });
    // A single connection on the whole submenu: every item, including those added later by
    // BuildFavorIMEMenu, reaches mtSetFavorIMEClick with its own action.
    connect(mtFavorIME, &QMenu::triggered, this, &TFrmMain::mtSetFavorIMEClick);

    popmTopBgColor = new QMenu(this);
    popmTopBgColor->setObjectName(QStringLiteral("popmTopBgColor"));
    miSetColor = add(popmTopBgColor, "miSetColor", QStringLiteral("设置背景颜色(&S)"));
    miRestoreColor = add(popmTopBgColor, "miRestoreColor", QStringLiteral("恢复默认背景着色(&R)"));
    connect(miSetColor, &QAction::triggered, this, [this] { m_colours->pickTitleColour(); });
    connect(miRestoreColor, &QAction::triggered, this, [this] { m_colours->restoreTitleColour(); });
}

void TFrmMain::FormCreate()
{
    imgOEMLogo->hide();
    sbGetOEMInterfaceData->setText(QStringLiteral("接口&J"));
    sbGetOEMInterfaceData->setToolTip(QStringLiteral("从HIS等获取患者信息。"));
    sbGetOEMInterfaceData->hide();
    sbGetOEMInterfaceData->setEnabled(false);
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    lbTitle->setText(QStringLiteral("Tessaly"));
    // Resets the per-window state that later steps read, before the settings are loaded.
    FExitMethod = 0;
    FAskOnRegister = QStringLiteral("1");
    EnsureDefaultFolders();
    FFloatModListLeft = -100;
    FFloatModListTop = -100;
    // The placement and every folder and timer step below depend on these values.
    settings = MainSettings::read([](const QString &key) { return ReadSysParam(key); });
    FFixedPreview = false;
    // Placement needs the fixed-size and fixed-position settings that were just read.
    applyPlacement();
    // Each data folder one level deep; an existing folder or a failure is passed over.
    for (const QString &dir : {settings.PicBaseDir, settings.VideoBaseDir, settings.WordReportDir,
                               settings.ModPicBaseDir, AppPath(QStringLiteral("DBBack"))}) {
        // Blank entries are skipped. A relative name is joined to AppDir, so "Pic" becomes
        // AppDir/Pic, while an absolute path is used as it is.
        if (!dir.trimmed().isEmpty())
            sys::MakePrivateFolder(QDir(AppDir()).filePath(dir));
    }
    videoArea->AlignVideoViews();
    // The setting is in minutes: 5 gives 300000 ms.
    videoArea->recording().tmRecord->setInterval(settings.RecordTimeOut * 60000);
    footSwitches->PrepareTimers(ReadSysParam(QStringLiteral("UseCom")), ReadSysParam(QStringLiteral("FootSwitch")),
                                ReadSysParam(QStringLiteral("UseCom2")), ReadSysParam(QStringLiteral("FootSwitch2")));
    // Automatic backup needs a day from 1 to 7 and a directory that exists; otherwise the timer
    // never starts.
    if (settings.AutoBakDay >= 1 && settings.AutoBakDay <= 7 && !settings.AutoBakDir.isEmpty() &&
        QDir(settings.AutoBakDir).exists())
        tmAutoBak->start();
    formCreateParts();
}

void TFrmMain::EnsureDefaultFolders()
{
    // Without the data module there are no folder settings to apply, and nothing is done.
    if (DMMain)
        ::EnsureDefaultFolders(DMMain->settings, AppDir());
}

// Falls back to the primary screen while the widget has none yet, and places nothing if there is
// no screen at all. setWindowFlags hides a visible widget, so this belongs before the first show.
void TFrmMain::applyPlacement()
{
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr)
        return;
    placement = PlaceMainWindow(scr->geometry().size(), scr->availableGeometry().height(),
                                settings.FixedScreenSize, settings.FixedScreenPosition);
    // Fixed placement gets a title bar with minimise and close but no maximise button. Otherwise
    // the window is frameless and fills the work area, maximised.
    if (placement.fixed) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        move(placement.topLeft);
        fitFixedFrame();
    } else {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(scr->availableGeometry());
        setWindowState(Qt::WindowMaximized);
    }
}

void TFrmMain::fitSideTabs()
{
    // The images' and videos' tabs keep their design width unless a thumbnail with its frame and
    // caption, a recording's name or the tabs' own captions need more.
    xpPC2->ensurePolished();
    xpPC2->tabBar()->ensurePolished();
    xpPC2->setMinimumWidth(0);
    xpPC2->setMaximumWidth(QWIDGETSIZE_MAX);
    // The design width is a floor: a hint of 140 gives 157, and a hint of 180 gives 180.
    xpPC2->setFixedWidth(std::max(SideTabsDesignWidth, xpPC2->minimumSizeHint().width()));
}

void TFrmMain::fitFixedFrame()
{
    // Only a fixed placement is fitted. Nothing is done while maximise is covering the screen,
    // while the window is minimised, maximised or full screen, or while the video area shows
    // capture or recording full screen.
    if (!placement.fixed || m_coveringScreen
        || windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)
        || (videoArea && (videoArea->captureFullScreen() || videoArea->recordFullScreen())))
        return;
    // Neither resizable nor maximisable by the user: a window manager then offers neither. The
    // whole frame, title bar included, ends at the bottom of the work area. A window manager
    // frames the window only after it is first shown; until then its frame is taken to be that
    // of the windows already on screen (the login window's).
    if (const QMargins seen = ui::FrameMargins(this); !seen.isNull())
        m_frame = seen;
    // The frame height less the frame's top and bottom margins, never below 200: with a
    // frameHeight of 1040 and margins of 30 and 5 the window is 1005 high.
    const QSize size(MainDesignWidth,
                     std::max(200, placement.frameHeight - m_frame.top() - m_frame.bottom()));
    // This runs on every move, state change and activation, so an unchanged size returns here
    // instead of being set again.
    if (minimumSize() == size && maximumSize() == size)
        return;
    setFixedSize(size);
    // Before the window is on screen its position is that of its frame.
    if (!windowHandle() || !windowHandle()->isExposed())
        move(placement.topLeft);
}

// Runs on every show, including a restore from minimised; FormShow guards its one-time work
// itself.
void TFrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFrmMain::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A window manager frames the window after it is first shown, and moves it into the frame.
    fitFixedFrame();
}

void TFrmMain::FormShow()
{
    // A window restored from minimised is shown again; its first-show work runs once.
    if (m_firstShowDone)
        return;
    // Set before the work starts, so a show triggered while it runs does not start it a second
    // time.
    m_firstShowDone = true;
    fitFixedFrame();
    mobMenu->openGroup(0);
    FPreviewIndex = -1;
    FUseCom = ReadSysParam(QStringLiteral("UseCom"));
    FUseCom2 = ReadSysParam(QStringLiteral("UseCom2"));
    // The port settings are read here and then used to open the foot-switch ports.
    footSwitches->OpenPorts(FUseCom, FUseCom2);
    videoArea->LoadPhotoVideoSettings();
    videoArea->LoadRecordVideoSettings();
    videoArea->ShowNoDeviceWhenMissing();
    lbUserName->setText(QStringLiteral("当前用户：") + FCurrentUserName);
    ApplyInfoPanelColors();
    FNewestImageFirst = ReadSysParam(QStringLiteral("最近采集的图片显示在前面"));
    formShowParts();
    // Any value other than "0" means the video connects only after a new patient, so no exam is
    // opened now and saving stays off.
    if (settings.ConnectVideoAfterNewPatient != QLatin1String("0")) {
        mxbSavePatient->setEnabled(false);
    } else {
        openStartupExam();
        videoArea->SelectStartVideoSwitch();
    }
    // Fills the input-method submenu with the methods installed now.
    BuildFavorIMEMenu();
}

void TFrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates now = windowState();
        if (now & Qt::WindowMinimized) {
            // Remembers maximised if either the old or the new state has it: minimising from
            // Maximized gives true, even where the system drops the flag from the minimised state.
            m_maximisedWhenMinimised = (now | before) & Qt::WindowMaximized;
        } else if (before & Qt::WindowMinimized) {
            // Brought back from the task bar or by F10: a window system may report it restored
            // to its normal size although it was maximised; it comes back as it went.
            const bool wasMaximised = std::exchange(m_maximisedWhenMinimised, false);
            if (wasMaximised && !(now & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
                maximise();
                return;
            }
        }
    }
    // The window manager has framed the window by the time it activates it.
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange)
        fitFixedFrame();
}

// Runs on every activation, so the favourite input method is switched back in whenever the window
// regains focus.
void TFrmMain::FormActivate()
{
    if (!FavorIMEName.isEmpty())
        ActivateFavorIME(FavorIMEName);
}

void TFrmMain::showStatus(const QString &text, const QString &toolTip)
{
    // The timer is made once. Each call restarts the 60-second countdown, so a message is cleared
    // a minute after the last call, and using lbStatus as the context ties the clearing lambda to
    // the label's lifetime.
    if (!m_statusTimer) {
        m_statusTimer = new QTimer(this);
        m_statusTimer->setSingleShot(true);
        m_statusTimer->setInterval(60000);
        connect(m_statusTimer, &QTimer::timeout, lbStatus, [this] {
            lbStatus->clear();
            lbStatus->setToolTip(QString());
        });
    }
    lbStatus->setText(text);
    lbStatus->setToolTip(toolTip);
    m_statusTimer->start();
}

void TFrmMain::Timer3Timer()
{
    lbTime->setText(ClockText(QDateTime::currentDateTime()));
}

void TFrmMain::toggleMinimised()
{
    // TitleBarToggle chooses the action from the fixed-size setting and the current window state.
    switch (TitleBarToggle(settings.FixedScreenSize, windowState())) {
    case TitleToggle::Minimise:
        // Without a window manager nothing could bring a minimised window back: it stays.
        if (ui::WindowManagerRunning())
            showMinimized();
        break;
    case TitleToggle::ShowNormal: showNormal(); break;
    case TitleToggle::Maximise: maximise(); break;
    }
}

void TFrmMain::maximise()
{
    // The fixed size would keep a window manager from maximising the window.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Without a window manager "maximised" changes nothing on screen; the work area does.
    // Giving a geometry clears the state, which is set after it.
    if (!ui::WindowManagerRunning())
        if (const QScreen *scr = screen()) {
            // True only while setGeometry runs, so the moves it causes do not make fitFixedFrame
            // fix the size again; the rollback restores the old value when the scope ends.
            const QScopedValueRollback covering(m_coveringScreen, true);
            setGeometry(scr->availableGeometry());
        }
    showMaximized();
}

void TFrmMain::pnlTitleDblClick()
{
    toggleMinimised();
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Leaving asks about unsaved changes and offers the exit dialog; once allowed, the closing
    // steps end the program by closing the login window, the main form. While they run (their
    // slow part keeps the event loop going) another close is refused; once they are done, the
    // program's end closes the window without asking again. Nothing of leaving may work on a
    // file whose check has not found it sound: a close waits for that verdict first (the window
    // painting meanwhile), and a close asked for again during that wait is refused.
    if (m_closeState == CloseState::Running || m_closeState == CloseState::WaitingForVerdict) {
        event->ignore();
        return;
    }
    if (m_closeState == CloseState::Open) {
        if (waitForDatabaseVerdict) {
            // Set before the wait, so a close that arrives while the wait keeps events running is
            // refused by the first check. It is reset afterwards, so a refused close can be tried
            // again.
            m_closeState = CloseState::WaitingForVerdict;
            const bool mayLeave = waitForDatabaseVerdict();
            m_closeState = CloseState::Open;
            if (!mayLeave) {
                event->ignore();
                return;
            }
        }
        if (!closeQuery()) {
            event->ignore();
            return;
        }
        // Running refuses closes during formClose. Done then makes any later close skip straight
        // to accepting.
        m_closeState = CloseState::Running;
        formClose();
        m_closeState = CloseState::Done;
    }
    event->accept();
}

void TFrmMain::sbExitClick()
{
    // Goes through closeEvent, so the exit button gets the same checks as any other close.
    close();
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only keys aimed at a widget of this window while it is active. A dialog, which is
        // another window, keeps its own keys.
        if (w && w->window() == this && isActiveWindow()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (MapFunctionKey(key->key(), key->modifiers(), QGuiApplication::mouseButtons()) !=
                FunctionKeyAction::None) {
                FormKeyDown(key);
                // Mapped keys are consumed, so the focused control never sees them; every other
                // key passes on.
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Only pnlTitle and its direct children count; a double click deeper inside them is not
        // caught.
        if (watched == pnlTitle || (watched->isWidgetType() &&
                                    static_cast<QWidget *>(watched)->parentWidget() == pnlTitle)) {
            pnlTitleDblClick();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == xppnlInfo &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            // Consumes the release so the panel gets no further handling of that click.
            popmInfoBgColor->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::keyPressEvent(QKeyEvent *event)
{
    // The same mapping as the filter; keys it does not map get QWidget's default handling.
    if (MapFunctionKey(event->key(), event->modifiers(), QGuiApplication::mouseButtons()) !=
        FunctionKeyAction::None)
        FormKeyDown(event);
    else
        QWidget::keyPressEvent(event);
}

void TFrmMain::FormKeyDown(QKeyEvent *event)
{
    // Buttons and menu items of other parts are found by name, so a key works as soon as the
    // part that owns its control has put it on the window.
    auto press = [this](const char *name, bool onlyWhenUsable) {
        auto *b = findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (b && (!onlyWhenUsable || (!b->isHidden() && b->isEnabled())))
            b->click();
    };
    // An action is triggered only when it is both enabled and visible.
    auto trigger = [this](const char *name) {
        auto *a = findChild<QAction *>(QString::fromLatin1(name));
        if (a && a->isEnabled() && a->isVisible())
            a->trigger();
    };
    // Print keys check only that the command button is not hidden.
    auto runIfShown = [](QToolButton *b) {
        if (!b->isHidden())
            b->click();
    };
    switch (MapFunctionKey(event->key(), event->modifiers(), QGuiApplication::mouseButtons())) {
    case FunctionKeyAction::CaptureImage: press("sbCapImg", true); break;
    case FunctionKeyAction::Record: press("sbStartRecord", true); break;
    case FunctionKeyAction::PrintA4: runIfShown(mxbPrintA4); break;
    case FunctionKeyAction::PrintB5: runIfShown(mxbPrint16K); break;
    case FunctionKeyAction::ImageProcess: trigger("mtImgProc"); break;
    case FunctionKeyAction::Vocabulary: trigger("miZDCK"); break;
    case FunctionKeyAction::PreviousPatient: press("sbPrevPatient", false); break;
    case FunctionKeyAction::NextPatient: press("sbNextPatient", false); break;
    case FunctionKeyAction::ToggleMinimised: pnlTitleDblClick(); break;
    case FunctionKeyAction::LivePseudoColour: press("sbWCSetup1", true); break;
    case FunctionKeyAction::HideVideoArea: press("sbHidePatientInfo", false); break;
    case FunctionKeyAction::None: break;
    }
}

// Copies the record only. The command bar changes through ApplyUserRights, which reads the user
// again by name.
void TFrmMain::SetCurrentUser(const UserRecord &user)
{
    FCurrentUserIsManager = user.isManager;
    FCurrentUserB1 = user.b1;
    FCurrentUserName = user.userName;
    FCurrentUserPWD = user.pwdHash;
    FCurrentUserShenHe = user.shenHe;
    FCurrentUserRowId = user.rowId;
    FCurrentUserRights = user.rights;
}

void TFrmMain::ApplyUserRights(const QString &userName)
{
    // Stays empty when the main connection is closed or the lookup throws, so in both cases the
    // user is treated as unreadable.
    std::optional<UserRecord> user;
    if (DMMain && DMMain->ADOConMain.isOpen()) {
        try {
            UserDirectory users(DMMain->ADOConMain);
            user = users.findByName(userName);
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "rights not read:" << e.message();
        }
    }
    // Rights fail closed: a user that cannot be read sees no command.
    const QList<bool> visible = VisibleCommandButtons(user);
    const QList<QToolButton *> buttons = commandButtons();
    for (int i = 0; i < buttons.size(); ++i)
        ShowCommand(buttons[i], visible.value(i, false));
}

bool TFrmMain::CanPrintReport() const
{
    // A UseRepShenHe of 0 means printing needs no review right. Any other value requires the
    // user's ShenHe flag.
    return settings.UseRepShenHe == 0 || FCurrentUserShenHe;
}

void TFrmMain::ApplyInfoPanelColors()
{
    m_colours->apply();
}

void TFrmMain::updateTitleTextColour()
{
    // Keep the title readable on whatever colour the user chose.
    const QColor bg = pnlTitle->singleColor();
    // Dark backgrounds get white text: a lightness of 40 gives #ffffff, and one of 220 gives
    // #10243e.
    const QString fg = bg.lightness() < 150 ? QStringLiteral("#ffffff") : QStringLiteral("#10243e");
    for (QLabel *l : {lbTitle, lbStatus, Label2, lbUserName, lbTime})
        l->setStyleSheet(QStringLiteral("color: %1;").arg(fg));
}

void TFrmMain::BuildFavorIMEMenu()
{
    // The action list is copied first, so removing items does not disturb the loop.
    const QList<QAction *> items = mtFavorIME->actions();
    // Keep "不设置" and the separator; the installed methods follow.
    for (int i = 2; i < items.size(); ++i) {
        mtFavorIME->removeAction(items[i]);
        // removeAction does not delete, and the menu owns the actions it created, so each is
        // deleted here to keep rebuilt menus from piling up.
        delete items[i];
    }
    for (const QString &name : InputMethods().installed())
        mtFavorIME->addAction(name);
}

void TFrmMain::mtSetFavorIMEClick(QAction *item)
{
    const QString caption = item->text().trimmed();
    // An empty caption or "不设置" clears the favourite. Any other choice is stored with its
    // untrimmed text, and WriteSysParam saves it.
    FavorIMEName = (caption.isEmpty() || caption == QStringLiteral("不设置")) ? QString()
                                                                                : item->text();
    WriteSysParam(QStringLiteral("FavorIME"), FavorIMEName, QStringLiteral("习惯使用的输入法"));
}

void TFrmMain::mobMenuHeaders3Buttons2Click()
{
    // Rights are checked before the patient, so a user without review rights gets the rights
    // message even when no patient is open.
    if (!CanPrintReport()) {
        ShowInfo(QStringLiteral("很抱歉，您没有报告审核权限，无法打印报告！如果您需要使用此功能，"
                                "请与管理员联系！"));
        return;
    }
    if (FCurrentExamNo.isEmpty())
        ShowInfo(QStringLiteral("无当前患者，此时无法执行打印操作！"));
    // The workstation makes no Word report; the viewer does.
}

void TFrmMain::mobMenuHeaders5Buttons5Click()
{
    // Modal and on the stack, so the dialog is destroyed as soon as exec returns.
    TFrmChgPWD dialog(this);
    dialog.exec();
}

void TFrmMain::mobMenuHeaders6Buttons0Click()
{
    // The manual's file name is resolved against the application folder.
    OpenManual(AppPath(WorkstationManualName));
}

void TFrmMain::mobMenuHeaders6Buttons1Click()
{
    // Modal, with the texts built fresh on each open.
    TFrmAbout about(WorkstationAboutTexts(), this);
    about.exec();
}
