#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class FittedImageView;
class InfoPanelColours;
class TFrmGZLTJ;
class TFrmImgPosFlag;
class TFrmPatientInfo;
class TFrmQryPatientInfo;
struct PositionMarkCommands;
class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class ViewerStrip;
namespace sql {
class QueryCursor;
}
namespace ui {
class CommandBar;
class GradientPanel;
} // namespace ui
namespace video {
class ClipPlayer;
class VideoWidget;
} // namespace video

// The viewer's main window: one examination of the CD at a time, read-only, with its images,
// videos and report texts; F8 and F9 step through the examinations.
class TFrmMain final : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Title bar.
    ui::GradientPanel *pnlTitle = nullptr;
    QLabel *lbTitle = nullptr, *Label2 = nullptr, *lbUserName = nullptr, *lbTime = nullptr;
    QMenu *popmTopBgColor = nullptr;
    QAction *miSetColor = nullptr, *miRestoreColor = nullptr;
    QTimer *Timer3 = nullptr;

    // Command bar.
    ui::CommandBar *mobMenu = nullptr;
    QToolButton *mxbImgProc = nullptr, *mxbImgPosFlag = nullptr;
    QToolButton *mxbPrintA4 = nullptr, *mxbPrint16K = nullptr, *mxbPrintA4F = nullptr;
    QToolButton *mxbPrint16KF = nullptr, *mxbWordPrint = nullptr;
    QToolButton *mxbGZLTJ = nullptr, *mxbQryPatientInfo = nullptr;
    QToolButton *mxbHelp = nullptr, *mxbAbout = nullptr;

    // Patient panel (read-only).
    ui::GradientPanel *xppnlInfo = nullptr;
    QMenu *popmInfoBgColor = nullptr;
    QAction *mtBgColor1 = nullptr, *mtBgColor2 = nullptr, *mtSingleBgColor = nullptr;
    QAction *mtGradientFill = nullptr;
    QLineEdit *edtZYH = nullptr, *EdtXM = nullptr, *EdtNl = nullptr, *EdtJCBH = nullptr;
    QLineEdit *EdtCWH = nullptr, *EdtJCYS = nullptr, *EdtJCXM = nullptr, *EdtLCZD = nullptr;
    QComboBox *cmbXB = nullptr, *cmbNLDW = nullptr, *cmbFB = nullptr, *cmbSQKS = nullptr;
    QComboBox *cmbSQYS = nullptr, *cmbJCYS = nullptr, *cmbJCXM = nullptr, *cmbLCZD = nullptr;
    QComboBox *cmbZB = nullptr;
    QDateEdit *dtpJCRQ = nullptr;
    QToolButton *sbPrevPatient = nullptr, *sbNextPatient = nullptr, *sbDetailInfo = nullptr;
    QToolButton *sbExit = nullptr;

    // Left: video area over the report texts.
    QWidget *Panel1 = nullptr;
    QFrame *pnlVideoMain = nullptr;
    QFrame *pnlVideo = nullptr;
    FittedImageView *imgPreView = nullptr;
    video::VideoWidget *vg1 = nullptr;
    video::ClipPlayer *player = nullptr;
    QWidget *Panel4 = nullptr, *Panel3 = nullptr;
    QToolButton *sbHidePatientInfo = nullptr;
    QPushButton *sbCSSJ = nullptr, *sbCSYJ = nullptr, *sbJianYi = nullptr;
    QSlider *TBVideoPosition = nullptr;
    QStackedWidget *xpPC1 = nullptr;
    QTextEdit *reCSSJ = nullptr, *reCSYJ = nullptr, *reJianYi = nullptr;

    // Right: images and videos.
    QTabWidget *xpPC2 = nullptr;
    ViewerStrip *imgEMV1 = nullptr;
    QTreeWidget *lvVideo = nullptr;
    QMenu *popMVideo = nullptr;
    QAction *mtPlayVideo = nullptr, *mtDelVideo = nullptr;

    // Function keys (window-wide, no modifier).
    QAction *actF4 = nullptr, *actF5 = nullptr;
    QAction *actF6 = nullptr, *actF8 = nullptr, *actF9 = nullptr, *actF10 = nullptr;
    QAction *actF12 = nullptr;

    // State.
    QString FCurrentExamNo;
    QString FUnitName, FReportTitle, FUSGXH, FUSGCJ, FWordReportDir;
    int FPreviewIndex = -1;
    // The examination's folder on the CD (images and videos alike).
    QString CurrentPicDir, CurrentVideoDir;

    // Runs once before the first showing's work (after the window's first paint).
    void setBeforeFirstShowing(std::function<void()> work) { m_beforeFirstShowing = std::move(work); }

    // Seams for tests: today's date, and how the CD description is shown.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    void setDescriptionShower(std::function<void()> shower) { m_showDescription = std::move(shower); }
    // Runs the statistics screen in place of showing it modally.
    // Runs the position-mark screen in place of showing it modally; returns its result.
    void setMarkScreenRunner(std::function<int(TFrmImgPosFlag &)> run) { m_execMarks = std::move(run); }
    void setStatisticsRunner(std::function<void(TFrmGZLTJ &)> run) { m_runStatistics = std::move(run); }
    // Asks where to keep a Word report ("" when cancelled) in place of the file dialog.
    void setWordSavePathChooser(std::function<QString(const QString &)> choose)
    {
        m_chooseWordSavePath = std::move(choose);
    }
    // Run the detail dialog and the search screen in place of showing them modally.
    void setDetailRunner(std::function<int(TFrmPatientInfo &)> run) { m_runDetail = std::move(run); }
    void setSearchRunner(std::function<int(TFrmQryPatientInfo &)> run) { m_runSearch = std::move(run); }

    // Whether the first showing's work (the description, the first examination) is done.
    bool firstShowingDone() const { return m_firstShowingDone; }

    // The search screen: made at its first use, it keeps its criteria and result until exit.
    // Null without a data module.
    TFrmQryPatientInfo *searchScreen();

public slots:
    void FormShow();
    void ShowNextPatient(const QString &jcbh);
    void ShowPrevPatient(const QString &jcbh);
    void OpenPatient(const QString &jcbh);
    void LoadPatientToForm(const sql::QueryCursor &query);
    void ShowCDDescription();
    void EnsureDefaultFolders();
    void ApplyInfoPanelColors();

    void sbPrevPatientClick();
    void sbNextPatientClick();
    void sbExitClick();
    void sbCSSJClick();
    void sbCSYJClick();
    void sbJianYiClick();
    void sbHidePatientInfoClick();
    void pnlTitleDblClick();
    void Timer3Timer();

    void imgEMV1ImageSelect(int index);
    void imgEMV1Hover(int index);
    void mtImgPosFlagClick();
    void mtDelImgPosFlagClick();
    void mtPlayVideoClick();
    void mobMenuHelpClick();
    void mobMenuAboutClick();
    void mobMenuStatisticsClick();
    void sbDetailInfoClick();
    void mobMenuSearchClick();

    // Reports (UMainPrint.cpp): plain A4 and B5 (also F4 and F5), the Word report, annotated
    // A4 and B5.
    void mobMenuHeaders3Buttons0Click();
    void mobMenuHeaders3Buttons1Click();
    void mobMenuHeaders3Buttons2Click();
    void mobMenuHeaders3Buttons3Click();
    void mobMenuHeaders3Buttons4Click();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitleBar();
    void buildCommandBar();
    void buildPatientPanel();
    void buildVideoArea();
    void buildReportArea();
    void buildRightArea();
    void buildKeys();
    void clearForm();
    void loadPreview(int index);
    void stopClip();
    void showReportPage(int page);
    void updateTitleTextColour();
    void fillPickLists();
    void createImagePosTable();
    PositionMarkCommands positionMarkCommands() const;
    void printReport(bool b5, bool annotated);
    bool connectPrintTemp(const QString &failure);
    QString chooseWordSavePath(const QString &suggestedName);

    std::function<QDate()> m_today;
    std::function<void()> m_beforeFirstShowing;
    std::function<void()> m_showDescription;
    std::function<void(TFrmGZLTJ &)> m_runStatistics;
    std::function<int(TFrmImgPosFlag &)> m_execMarks;
    std::function<QString(const QString &)> m_chooseWordSavePath;
    bool m_printing = false;
    std::function<int(TFrmPatientInfo &)> m_runDetail;
    std::function<int(TFrmQryPatientInfo &)> m_runSearch;
    TFrmQryPatientInfo *m_search = nullptr;
    bool m_shown = false;
    bool m_formShown = false;
    // Height of the video area while it is shown; less than its design height on a screen too
    // low (or too narrow) for the whole window at that height.
    int m_videoHeight = 480;
    void setVideoHeight(int height);
    void fitVideoToScreen();
    // What the window reads from the database copy, once the copy is ready.
    void readCopySettings();
    void enableDataCommands(bool copyReady);
    // The first showing's work, once the window is placed on screen and the copy is ready.
    void formShowWhenReady();
    void placed();
    bool m_placed = false;
    bool m_firstShowingDone = false;
    std::unique_ptr<InfoPanelColours> m_colours;
};
