/*
 * Builds and runs the viewer's main window. The constructor lays out the title bar, command bar,
 * patient panel, video and report areas, then either reads the settings from the database copy at
 * once or, while the copy is still opening, keeps the data commands off until copyReady arrives.
 * The first showing's work in FormShow needs two things: the window placed, after its first paint
 * or a 500 ms timer, and the copy taken over; formShowWhenReady checks both and is called from
 * each side, so whichever comes second runs it once. Hooks for today's date, the description
 * dialog and the statistics screen can be replaced. Closing asks for confirmation and stops the
 * clip player.
 */
#include "viewer/UMain.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "common/InfoPanelColours.h"
#include "common/Manuals.h"
#include "common/Services.h"
#include "common/UAbout.h"
#include "common/imaging/FittedImageView.h"
#include "common/stats/UGZLTJ.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WinColor.h"
#include "platform/video/ClipPlayer.h"
#include "platform/video/VideoWidget.h"
#include "viewer/UDMMain.h"
#include "viewer/UExamCDDesc.h"
#include "viewer/ViewerImageEditor.h"
#include "viewer/UMainLayout.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Kept at file scope and out of the namespace because Q_INIT_RESOURCE cannot be used inside a
// namespace; the constructor calls it before any icon is needed.
static void initViewerIcons()
{
    Q_INIT_RESOURCE(ViewerIcons);
}

using namespace viewermain;

namespace {

// How long the first showing's work waits for the window's first paint at most.
constexpr int FirstPaintWaitMs = 500;

// The About box texts; the program title is the same constant the window and application name use.
AboutTexts ViewerAboutTexts()
{
    AboutTexts t;
    t.programTitle = QString::fromUtf8(ViewerProgramTitle);
    t.titleLine = QStringLiteral("HarvelCorvalen工作站光盘浏览 V8.0");
    t.versionLine = QStringLiteral("版本号：8.0 光盘浏览版");
    t.notice = QStringLiteral("本软件受著作权法保护，未经许可不得复制、修改或分发。");
    t.serviceLine = QStringLiteral("使用中如有问题，请与出具本光盘的医院联系。");
    t.web = QString::fromUtf8(MakerWeb);
    t.mail = QString::fromUtf8(MakerMail);
    return t;
}

// Text in one colour whatever the widget's state.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QWidget(parent)
{
    initViewerIcons();
    setObjectName(QStringLiteral("FrmMain"));
    // Replaceable hooks: today's date, and the description dialog, which by default runs modally
    // over this window.
    m_today = [] { return QDate::currentDate(); };
    m_showDescription = [this] {
        TFrmExamCDDesc desc(this);
        desc.exec();
    };

    ui::CentreDialogs();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildTitleBar();
    root->addWidget(pnlTitle);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    root->addLayout(body, 1);
    buildCommandBar();
    body->addWidget(mobMenu);

    auto *centre = new QVBoxLayout;
    centre->setSpacing(2);
    body->addLayout(centre, 1);
    buildPatientPanel();
    centre->addWidget(xppnlInfo);
    // Switching the fill here shows every stored colour again, the title bar's included.
    m_colours = std::make_unique<InfoPanelColours>(InfoPanelColours::Parts{
        this, xppnlInfo, pnlTitle, mtGradientFill, &ReadSysParam, &WriteSysParam,
        [this] { updateTitleTextColour(); }, true});

    auto *lower = new QHBoxLayout;
    lower->setSpacing(2);
    centre->addLayout(lower, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Two pixels wider than the video panel size, so the video and the report pages under it share
    // one fixed column.
    Panel1->setFixedWidth(VideoPanelSize.width() + 2);
    auto *left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(1);
    buildVideoArea();
    left->addWidget(pnlVideoMain);
    buildReportArea();
    left->addWidget(Panel4);
    left->addWidget(Panel3);
    left->addWidget(xpPC1, 1);
    lower->addWidget(Panel1);
    buildRightArea();
    lower->addWidget(xpPC2, 1);

    buildKeys();

    // FormCreate.
    qApp->setApplicationName(QString::fromUtf8(ViewerProgramTitle));
    setWindowTitle(QString::fromUtf8(ViewerWindowTitle));
    lbTitle->setText(QString::fromUtf8(ViewerWindowTitle));
    // Word reports go into the data module's temporary folder; without a data module the path
    // stays empty.
    FWordReportDir = DMMain ? DMMain->tempDir() : QString();
    // The database copy may still be opening: the window shows at once, and what it reads from
    // the copy follows when the copy is ready. Until then the commands that need it are off.
    if (!DMMain || DMMain->copyTaken()) {
        readCopySettings();
        enableDataCommands(true);
    } else {
        enableDataCommands(false);
        // When the copy arrives, settings are read and the commands enabled before the first
        // showing is tried, so FormShow finds both ready; it runs here only if the window was
        // already placed.
        connect(DMMain, &TDMMain::copyReady, this, [this] {
            readCopySettings();
            enableDataCommands(true);
            formShowWhenReady();
        });
    }
    vg1->setGeometry(QRect(QPoint(0, 0), VideoPanelSize));
    vg1->hide();
    fitVideoToScreen();

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &TFrmMain::Timer3Timer);
    // Called once directly so the clock shows before the first tick a second later.
    Timer3Timer();
    Timer3->start();
}

TFrmMain::~TFrmMain()
{
    // The player is stopped before its widgets go with the window.
    if (player)
        player->stop();
}

// ---- window life ------------------------------------------------------------------------------

void TFrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show fits the video and starts the fallback timer; later shows, such as after
    // a restore, do nothing more.
    if (!m_shown) {
        m_shown = true;
        fitVideoToScreen();
        // A window that is not painted soon (shown minimised, say) still gets its examinations.
        QTimer::singleShot(FirstPaintWaitMs, this, &TFrmMain::placed);
    }
}

void TFrmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The first showing's work comes after the window's first paint, so that the user sees the
    // window at once and the description shows over it.
    if (!m_placed)
        QTimer::singleShot(0, this, &TFrmMain::placed);
}

void TFrmMain::placed()
{
    // Called both from the paint queue and from the 500 ms timer; whichever comes first does the
    // work.
    if (m_placed)
        return;
    m_placed = true;
    // The window manager's frame (or its absence) is known now.
    fitVideoToScreen();
    formShowWhenReady();
}

void TFrmMain::formShowWhenReady()
{
    // Runs FormShow at most once, and only when the window is placed and the copy has been taken
    // over, or when there is no data module at all.
    if (m_placed && !m_formShown && (!DMMain || DMMain->copyTaken()))
        FormShow();
}

void TFrmMain::readCopySettings()
{
    // Default folder settings are written before reading, so the settings read afterwards see
    // them.
    EnsureDefaultFolders();
    FUnitName = ReadSysParam(QStringLiteral("UnitName"));
    FReportTitle = ReadSysParam(QStringLiteral("ReportTitle"));
    FUSGXH = ReadSysParam(QStringLiteral("USGXH"));
    FUSGCJ = ReadSysParam(QStringLiteral("USGCJ"));
}

void TFrmMain::enableDataCommands(bool copyReady)
{
    // These commands only need the copy taken over, whether it opened or was reported unusable.
    for (QWidget *w : std::initializer_list<QWidget *>{
             mxbImgProc, mxbImgPosFlag, mxbPrintA4, mxbPrint16K, mxbPrintA4F, mxbPrint16KF,
             mxbWordPrint, sbPrevPatient, sbNextPatient, sbDetailInfo})
        w->setEnabled(copyReady);
    // The statistics and the search read the copy; without it there is nothing to count or find.
    const bool open = copyReady && DMMain && DMMain->ADOConMain.isOpen();
    mxbGZLTJ->setEnabled(open);
    mxbQryPatientInfo->setEnabled(open);
}

void TFrmMain::FormShow()
{
    m_formShown = true;
    // std::exchange empties the hook before it runs, so the work runs at most once even if
    // FormShow is entered again.
    if (const std::function<void()> work = std::exchange(m_beforeFirstShowing, {}))
        work();
    if (QFile::exists(CDDescriptionPath()))
        ShowCDDescription();
    FPreviewIndex = -1;
    fillPickLists();
    lbUserName->setText(QStringLiteral("当前用户："));
    ApplyInfoPanelColors();
    imgEMV1->readSettings();
    // Loads the first patient only after the pick lists, the colours and the image settings are in
    // place.
    ShowNextPatient(QString());
    createImagePosTable();
    // Set last, after every step of the first showing has run.
    m_firstShowingDone = true;
}

void TFrmMain::ShowCDDescription()
{
    if (m_showDescription)
        m_showDescription();
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    const int answer = AskYesNoCancel(QStringLiteral("您真的决定退出") + QString::fromUtf8(ViewerShortTitle)
                                          + QStringLiteral("光盘资料浏览吗？\r\r是 - 退出 ；否、取消 - 不退出"),
                                      QStringLiteral("请您确认"));
    // Only Yes closes; No and Cancel ignore the close and put the focus back on the details
    // button.
    if (answer != ui::Yes) {
        event->ignore();
        sbDetailInfo->setFocus();
        return;
    }
    // FormClose: the player stops; nothing is compacted or copied.
    stopClip();
    event->accept();
}

void TFrmMain::sbExitClick()
{
    close();
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the title bar or any of its labels minimises the window and is consumed
    // there.
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == pnlTitle || watched == lbTitle || watched == Label2 || watched == lbUserName
            || watched == lbTime)) {
        pnlTitleDblClick();
        return true;
    }
    // In the video list, Return or Enter plays the selected clip and Delete is swallowed; other
    // keys go on as usual.
    if (watched == lvVideo && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            mtPlayVideoClick();
            return true;
        }
        if (key->key() == Qt::Key_Delete)
            return true; // the hidden delete item does nothing
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::Timer3Timer()
{
    lbTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TFrmMain::pnlTitleDblClick()
{
    showMinimized();
}

void TFrmMain::sbHidePatientInfoClick()
{
    // A height of 0 means hidden: e.g. a visible panel is set to 0 with a down arrow, and a hidden
    // one goes back to m_videoHeight with an up arrow.
    const bool hide = pnlVideoMain->height() > 0;
    pnlVideoMain->setFixedHeight(hide ? 0 : m_videoHeight);
    sbHidePatientInfo->setArrowType(hide ? Qt::DownArrow : Qt::UpArrow);
    sbHidePatientInfo->setToolTip(hide ? QStringLiteral("显示视频窗口")
                                       : QStringLiteral("隐藏视频窗口（方便书写报告）"));
}

void TFrmMain::showReportPage(int page)
{
    // page must be 0, 1 or 2, the order of xpPC1's pages; the button for the shown page is
    // disabled and the others enabled.
    xpPC1->setCurrentIndex(page);
    QPushButton *buttons[] = {sbCSSJ, sbCSYJ, sbJianYi};
    QTextEdit *editors[] = {reCSSJ, reCSYJ, reJianYi};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setEnabled(i != page);
    editors[page]->setFocus();
}

void TFrmMain::sbCSSJClick()
{
    showReportPage(0);
}

void TFrmMain::sbCSYJClick()
{
    showReportPage(1);
}

void TFrmMain::sbJianYiClick()
{
    showReportPage(2);
}

void TFrmMain::mobMenuHelpClick()
{
    OpenManual(AppPath(ViewerManualName));
}

void TFrmMain::mobMenuStatisticsClick()
{
    // Needs an open connection; without one the click does nothing.
    if (!DMMain || !DMMain->ADOConMain.isOpen())
        return;
    WorkloadScreenOptions options;
    options.viewer = true;
    TFrmGZLTJ screen(DMMain->ADOConMain, options, this);
    // A replacement hook receives the screen instead of it running modally.
    if (m_runStatistics)
        m_runStatistics(screen);
    else
        screen.exec();
}

void TFrmMain::mobMenuAboutClick()
{
    TFrmAbout about(ViewerAboutTexts(), this);
    about.exec();
}

// ---- settings and colours ---------------------------------------------------------------------

void TFrmMain::EnsureDefaultFolders()
{
    // Needs the settings open; with a read-only copy WriteSysParam keeps the defaults for this
    // session only.
    if (!DMMain || !DMMain->settings.isOpen())
        return;
    struct Folder
    {
        const char *key, *folder, *desc;
    };
    static const Folder folders[] = {
        {"PicBaseDir", "病人图片", "图片存储位置"},
        {"WordReportDir", "Word报告", "Word报告存储目录"},
        {"ModPicBaseDir", "模板图片", "模板（病例对照）图片所在目录"},
    };
    // The viewer only names these folders; it never creates them.
    for (const Folder &f : folders) {
        const QString key = QString::fromLatin1(f.key);
        const QString value = ReadSysParam(key).trimmed();
        // An empty value or the placeholder 空 is replaced with the folder beside the program, in
        // native separators.
        if (value.isEmpty() || value == QStringLiteral("空"))
            WriteSysParam(key, QDir::toNativeSeparators(AppPath(QString::fromUtf8(f.folder))),
                          QString::fromUtf8(f.desc));
    }
}

void TFrmMain::ApplyInfoPanelColors()
{
    m_colours->apply();
}

void TFrmMain::updateTitleTextColour()
{
    // The yellow title stays readable on a dark bar; a light bar takes dark text.
    const QColor bg = pnlTitle->singleColor();
    // Lightness under 150 counts as dark: a bar of lightness 100 gets a yellow title with white
    // labels, one of 200 a dark brown title with dark blue labels.
    const bool dark = bg.lightness() < 150;
    setTextColour(lbTitle, dark ? QColor(Qt::yellow) : QColor(0x7a, 0x5a, 0x00));
    const QColor fg = dark ? QColor(Qt::white) : QColor(0x10, 0x24, 0x3e);
    for (QLabel *l : {Label2, lbUserName, lbTime})
        setTextColour(l, fg);
}
