#pragma once

#include "platform/sql/ResultSet.h"
#include "workstation/core/MainSettings.h"
#include "workstation/core/UserRights.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <QDateTime>
#include <QString>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>

struct BackupContext;
struct EntryDefaults;
class ExamRecordController;
class ExamRecords;
class PatientSearch;
class ReportTextIndex;
class TFrmPatientInfoCDWiz;
class EntryPanelFormView;
class QFrame;
class QPushButton;
class TEntryPanel;
class TReportPanel;
class VocabularyCommands;
class ThumbStrip;
enum class ReportPaper;
class QLabel;
class QMenu;
class QAction;
class QTabWidget;
class QTimer;
class QToolButton;
class MainVideoArea;
class FootSwitches;
class InfoPanelColours;
class PartPhraseBars;

namespace ui {
class CommandBar;
class GradientPanel;
} // namespace ui

namespace Ui {
class TFrmMain;
}

// The name of the favourite input method, switched to whenever a screen with text entry is
// activated; set by the login and by the main window's input-method menu.
extern QString FavorIMEName;

// The workstation's working screen: its frame, command bar, title bar with clock, colours, keys and
// the settings it keeps for the run. The areas are containers that the screens' own parts fill.
class TFrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Areas of the window, for the parts that fill them.
    ui::GradientPanel *pnlTitle = nullptr;
    QLabel *lbTitle = nullptr, *Label2 = nullptr, *lbUserName = nullptr, *lbTime = nullptr;
    // The title bar's status line: what the operator should know of something the window did
    // by itself (a recording ended by stepping to another examination), with the whole story on
    // the pointer. Cleared after a minute.
    QLabel *lbStatus = nullptr;
    void showStatus(const QString &text, const QString &toolTip);
    QLabel *imgOEMLogo = nullptr;
    ui::CommandBar *mobMenu = nullptr;
    // The information panel; pnlEntryFields takes the examination's entry fields and
    // pnlPatientButtons the column of buttons at its right (sbExit at its foot).
    ui::GradientPanel *xppnlInfo = nullptr;
    QWidget *pnlEntryFields = nullptr;
    QWidget *pnlPatientButtons = nullptr;
    QToolButton *sbExit = nullptr, *sbDetailInfo = nullptr, *sbGetOEMInterfaceData = nullptr;
    // Centre: the video area above the report area.
    QWidget *Panel1 = nullptr;
    QFrame *pnlVideoMain = nullptr;
    QFrame *Panel2 = nullptr;
    // Right: " 患者图片 " (tsImages) and " 患者视频 " (tsVideos).
    QTabWidget *xpPC2 = nullptr;
    QWidget *tsImages = nullptr, *tsVideos = nullptr;
    ThumbStrip *imgEMV1 = nullptr;
    // The video area: live views, video switch, control panel, still capture.
    MainVideoArea *videoArea = nullptr;
    // The capture and recording foot switches.
    FootSwitches *footSwitches = nullptr;

    // The command bar's buttons, numbered F1..F35 in this order by the rights.
    QToolButton *mxbOpenPatient = nullptr, *mxbSavePatient = nullptr, *mxbDelPatient = nullptr;
    QToolButton *mxbReportChgLog = nullptr, *mxbBookingCheck = nullptr, *mxbImportImg = nullptr;
    QToolButton *mxbDelImg = nullptr, *mxbImgProc = nullptr, *mxbImgFlag = nullptr;
    QToolButton *mxbDelImgFlag = nullptr, *mxbImgPosFlag = nullptr, *mxbDelImgPosFlag = nullptr;
    QToolButton *mxbImportPhotoFromDC = nullptr, *mxbBatchImportDC = nullptr, *mxbZDCK = nullptr;
    QToolButton *mxbBLDZ = nullptr, *mxbPartParmSetup = nullptr, *mxbPrintA4 = nullptr;
    QToolButton *mxbPrint16K = nullptr, *mxbWordPrint = nullptr, *mxbPrintA4F = nullptr;
    QToolButton *mxbPrint16KF = nullptr, *mxbA4ModEdit = nullptr, *mxb16KtModEdit = nullptr;
    QToolButton *mxbWordModEdit = nullptr, *mxbGZLTJ = nullptr, *mxbQryPatientInfo = nullptr;
    QToolButton *mxbCreateExamCD = nullptr, *mxbSysSetup = nullptr, *mxDictSetup = nullptr;
    QToolButton *mxUserMgr = nullptr, *mxbDBBackReStore = nullptr, *mxbChgPWD = nullptr;
    QToolButton *mxbHelp = nullptr, *mxbAbout = nullptr;
    QList<QToolButton *> commandButtons() const;

    // Menus of the information panel and the title bar.
    QMenu *popmInfoBgColor = nullptr;
    QAction *mtBgColor1 = nullptr, *mtBgColor2 = nullptr, *mtSingleBgColor = nullptr;
    QAction *mtGradientFill = nullptr;
    QMenu *mtFavorIME = nullptr;
    QAction *mtSetFavorIME = nullptr;
    QMenu *popmTopBgColor = nullptr;
    QAction *miSetColor = nullptr, *miRestoreColor = nullptr;

    // Timers: the clock and the weekly backup check (armed here when a weekly backup is set up;
    // the backup connects it).
    QTimer *Timer3 = nullptr;
    QTimer *tmAutoBak = nullptr;

    // Settings read when the window is created; kept for the run.
    MainSettings settings;
    WindowPlacement placement;
    int FExitMethod = 0;
    QString FAskOnRegister;
    int FFloatModListLeft = -100;
    int FFloatModListTop = -100;
    bool FFixedPreview = false;
    // Read when first shown.
    QString FUseCom, FUseCom2;
    QString FNewestImageFirst;
    int FPreviewIndex = -1;

    // The logged-in user (empty until the login).
    QString FCurrentUserName;
    QString FCurrentUserPWD; // the stored hash
    QString FCurrentUserIsManager;
    QString FCurrentUserB1;
    bool FCurrentUserShenHe = false;
    qint64 FCurrentUserRowId = 0;
    QList<bool> FCurrentUserRights; // [n - 1]: right Fn
    void SetCurrentUser(const UserRecord &user);

    // The open examination's number; empty while none is open.
    QString FCurrentExamNo;
    QString CurrentPicDir() const;
    QString CurrentVideoDir() const;

    // The parts that fill the window's areas (made in assembleParts, workstation/core/UMainParts).
    TEntryPanel *entryPanel = nullptr;
    TReportPanel *reportPanel = nullptr;
    // The diagnosis vocabulary: the editors' class menus, its screens and "存".
    VocabularyCommands *vocabulary = nullptr;
    // The per-item phrase bars of the findings and diagnosis pages.
    PartPhraseBars *partPhrases = nullptr;
    QPushButton *pnlPrinting = nullptr;
    std::unique_ptr<ExamRecords> records;
    std::unique_ptr<EntryPanelFormView> formView;
    std::unique_ptr<ExamRecordController> recordCommands;
    // The findings and diagnosis texts held in memory for the two search screens below.
    std::unique_ptr<ReportTextIndex> reportTexts;
    // "患者信息检索" with the bulk deletion behind its delete buttons.
    std::unique_ptr<PatientSearch> patientSearch;
    std::unique_ptr<TFrmPatientInfoCDWiz> cdExportSelection;
    // "name=value" lines of the dictionaries' default entries, read when the window is created.
    QStringList DictDefaultValues;
    // The user's save right: the save button is not hidden by the rights.
    bool userMaySave() const;
    // Asks for the way out (1..4); the exit dialog unless a test answers.
    std::function<int()> chooseExitMethod;
    // Set by the program block: waits for the start's check of the whole database file before
    // leaving begins (the exit compacts and copies the file); false when the file was found
    // damaged and the program ends without that.
    std::function<bool()> waitForDatabaseVerdict;
    // The time the weekly backup compares with; a test sets its own clock.
    std::function<QDateTime()> backupClock;
    // The weekly backup's check, run by tmAutoBak every 30 seconds.
    void tmAutoBakTimer();
    // The silent whole backup into the automatic-backup folder ("backup and leave", the weekly
    // backup); not ok() when the database or any file could not be written.
    BackupOutcome BackupToAutoBakDir();
    // What the backup screen gets from the window: the live connection, its roots and clock.
    BackupContext backupContext();
    // Stops and hides the live views (leaving the program).
    void StopVideoViews();
    // Registration style 1: the registered-patient list, and the examination chosen there.
    void ShowRegisteredList();
    // "患者预约": the booking screen.
    void mobMenuHeaders0Buttons4Click();

    // Shows exactly the buttons the user may use; an unknown user sees none.
    void ApplyUserRights(const QString &userName);
    void EnsureDefaultFolders();
    void ApplyInfoPanelColors();
    void BuildFavorIMEMenu();
    // Report printing is allowed: approval is off, or the user holds the approval right.
    bool CanPrintReport() const;

    // What F10 and the title bar's double-click do.
    void toggleMinimised();

public slots:
    // Report printing on A4 and B5 (also F4 and F5).
    void mobMenuHeaders3Buttons0Click();
    void mobMenuHeaders3Buttons1Click();
    void mobMenuHeaders3Buttons3Click(); // A4 annotated
    void mobMenuHeaders3Buttons4Click(); // B5 annotated
    // The template editor in its A4, B5 and Word modes (UMainTemplates).
    void mobMenuHeaders3Buttons5Click();
    void mobMenuHeaders3Buttons6Click();
    void mobMenuHeaders3Buttons7Click();
    void pnlPrintingClick();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void Timer3Timer();
    void pnlTitleDblClick();
    void sbExitClick();
    void mtSetFavorIMEClick(QAction *item);
    void mobMenuHeaders3Buttons2Click();
    void mobMenuHeaders5Buttons5Click();
    void mobMenuHeaders6Buttons0Click();
    void mobMenuHeaders6Buttons1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *m_statusTimer = nullptr;
    void assembleParts();
    // The video area and the foot switches, and what the window learns from them (UMainVideo).
    void assembleVideo();
    // The change log, the camera imports, the statistics and the hospital lookup
    // (UMainPatientTools).
    void assemblePatientTools();
    // The backup command and the weekly backup (UMainBackup).
    void assembleBackup();
    // The per-item phrases and the case comparison (UMainPhrases).
    void assemblePhraseTools();
    // The template editor's commands (UMainTemplates).
    void assembleTemplateDesign();
    void runTemplateEditor(int mode, const QString &caption);
    // The registered-patient list and the booking screen (UMainRegistration).
    void assembleRegistration();
    // What a new registration starts with: dictionary defaults, the examining-doctor binding.
    EntryDefaults entryDefaults() const;
    // Shows the examination again after its database changed under it.
    void reloadAfterRestore();
    void formCreateParts();
    void formShowParts();
    void openStartupExam();
    void afterLoginParts();
    bool closeQuery();
    void formClose();
    // Annotated: falls back to the plain report when none of the selected images has a mark.
    void printReport(ReportPaper paper, bool annotated = false);
    void FormKeyDown(QKeyEvent *event);
    void buildCommandBar();
    void buildMenus();
    void applyPlacement();
    // At its fixed size, the window's frame ends at the bottom of the work area.
    void fitFixedFrame();
    void fitSideTabs();
    void updateTitleTextColour();

    std::unique_ptr<Ui::TFrmMain> m_ui;
    std::unique_ptr<InfoPanelColours> m_colours;
    bool m_firstShowDone = false;
    // The window was maximised when it was minimised: it comes back maximised.
    bool m_maximisedWhenMinimised = false;
    void maximise();
    // The window gives itself the work area or the screen (no window manager does): its fixed
    // size is not put back meanwhile.
    bool m_coveringScreen = false;
    // The frame a window manager draws round the window, as far as it is known.
    QMargins m_frame;
    bool m_printing = false;
    // The print row of the last report printed in this run: the designer previews on it.
    sql::ResultSet m_lastPrintRow;
    enum class CloseState { Open, WaitingForVerdict, Running, Done };
    CloseState m_closeState = CloseState::Open;
};

extern TFrmMain *FrmMain;
