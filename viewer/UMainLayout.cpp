// The main window's parts as they are built, and the video area fitted to the screen: it gives
// up height (keeping four to three) so that the whole window and six lines of findings fit.

#include "viewer/UMain.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "common/InfoPanelColours.h"
#include "common/Services.h"
#include "common/imaging/FittedImageView.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WinColor.h"
#include "platform/video/ClipPlayer.h"
#include "platform/video/VideoWidget.h"
#include "viewer/UDMMain.h"
#include "viewer/UMainLayout.h"
#include "viewer/ViewerImageEditor.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace viewermain;

namespace {

QIcon commandIcon(const char *name)
{
    return QIcon(QStringLiteral(":/vicons/%1.svg").arg(QLatin1String(name)));
}

// The report editors' scroll bar. Showing the next examination's text empties the editor's
// document for a moment, so the bar's range drops to nothing and comes back within the one
// event; a bar whose range, page and position end as they were last painted is not painted again.
// Any other change repaints it as a scroll bar does, before the next frame is drawn.
class SteadyScrollBar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // Orientation changes go straight to the base class, since they change the bar's shape as well
    // as its numbers. Every other change (range, page step, value) skips the base class's
    // immediate repaint and leaves the repaint to one queued check.
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        // Only one check is queued per burst. For example, clearing the editor drops the range to
        // 0..0 and loading the new text raises it again in the same event; that is two calls but
        // one check.
        if (m_checkDue)
            return;
        m_checkDue = true;
        // The queued call runs after the current event has returned, when the editor has laid out
        // its new text and the bar's numbers have settled.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkDue = false;
                // The bar repaints only if its settled state differs from the last full paint.
                // After a partial paint, m_painted is Shown{}, whose maximum of -1 lies below its
                // minimum of 0. A slider never holds such a state, so the comparison fails and the
                // bar repaints.
                if (!(shown() == m_painted))
                    update();
            },
            Qt::QueuedConnection);
    }

    // A paint that covers only part of the bar records Shown{}. The next queued check therefore
    // always repaints the whole bar.
    void paintEvent(QPaintEvent *event) override
    {
        // Only a paint of the whole bar shows the whole state.
        m_painted = QRegion(rect()).subtracted(event->region()).isEmpty() ? shown() : Shown{};
        QScrollBar::paintEvent(event);
    }

private:
    // Holds the four numbers that decide how the bar looks: range ends, page step and handle
    // position.
    struct Shown
    {
        int minimum = 0, maximum = -1, page = 0, position = 0;
        bool operator==(const Shown &o) const
        {
            return minimum == o.minimum && maximum == o.maximum && page == o.page && position == o.position;
        }
    };
    // Uses sliderPosition rather than value because the handle is drawn where sliderPosition is,
    // even while it is being dragged.
    Shown shown() const { return {minimum(), maximum(), pageStep(), sliderPosition()}; }

    // Starts as Shown{} (maximum -1), so the first check after construction always paints.
    Shown m_painted; // nothing painted yet
    // Set while a check is queued and cleared when it runs; further changes in between queue
    // nothing more.
    bool m_checkDue = false;
};

// A read-only line edit still lets its text be selected and copied. A disabled one would grey out
// its text and refuse the focus.
QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Disabled pick lists keep their text readable: they show data, not a choice. A palette rather
// than a style sheet: under a style sheet every widget of the panel is measured and drawn through
// the style sheet's rules, which costs the window's start several milliseconds.
void blackWhenDisabled(QWidget *w)
{
    // Only the Disabled colour group is changed, so black applies to window text, text and button
    // text once the widget is disabled.
    QPalette p = w->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Qt::black);
    w->setPalette(p);
}

// A disabled pick list that still shows any stored text (a value not in its list as well), or
// with `editable` false one that only opens its list.
QComboBox *disabledCombo(QWidget *parent, const char *name, const QStringList &items = {},
                         bool editable = true)
{
    // The object name is set from the given name.
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    blackWhenDisabled(c);
    // Editable boxes show any stored text, even a value missing from their list. Non-editable ones
    // (the narrow pickers) show only an item of their list.
    if (editable) {
        // Given its text field directly: setEditable(true) would also build the list's pop-up,
        // which a disabled pick list never opens; it is made when it first opens.
        auto *edit = new QLineEdit(c);
        // The line edit is given the box's palette after blackWhenDisabled has run, so its
        // disabled text is black as well.
        edit->setPalette(c->palette());
        c->setLineEdit(edit);
    }
    c->addItems(items);
    // Adding items to an empty box picks the first one; -1 undoes that. For example, cmbXB stays
    // blank until a row sets its text, instead of showing its first item.
    c->setCurrentIndex(-1);
    // The box is disabled last, after its palette already holds black for the Disabled group.
    c->setEnabled(false);
    return c;
}

} // namespace

void TFrmMain::buildTitleBar()
{
    // The panel's colour starts at the design colour. updateTitleTextColour and the colour menu
    // below can change it later.
    pnlTitle = new ui::GradientPanel(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setToolTip(QStringLiteral("双击可切换到最小化窗口 - 快捷键F10"));
    pnlTitle->setSingleColor(ui::colorFromWinColor(InfoPanelColours::DesignTitleColor));
    pnlTitle->setFixedHeight(40);
    auto *layout = new QHBoxLayout(pnlTitle);
    layout->setContentsMargins(10, 2, 10, 2);
    lbTitle = new QLabel(pnlTitle);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = lbTitle->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    lbTitle->setFont(titleFont);
    Label2 = new QLabel(QStringLiteral("选择患者"), pnlTitle);
    Label2->setObjectName(QStringLiteral("Label2"));
    lbUserName = new QLabel(QStringLiteral("当前用户："), pnlTitle);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    lbTime = new QLabel(pnlTitle);
    lbTime->setObjectName(QStringLiteral("lbTime"));
    layout->addWidget(lbTitle);
    layout->addStretch(1);
    layout->addWidget(Label2);
    layout->addSpacing(20);
    layout->addWidget(lbUserName);
    layout->addSpacing(20);
    layout->addWidget(lbTime);
    // The window's eventFilter receives events from the panel and from each of its four labels. A
    // click on a label therefore reaches the same filter as a click on the bare panel.
    for (QWidget *w : {static_cast<QWidget *>(pnlTitle), static_cast<QWidget *>(lbTitle),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(lbUserName),
                       static_cast<QWidget *>(lbTime)})
        w->installEventFilter(this);

    popmTopBgColor = new QMenu(this);
    popmTopBgColor->setObjectName(QStringLiteral("popmTopBgColor"));
    miSetColor = popmTopBgColor->addAction(QStringLiteral("设置背景颜色(&S)"));
    miSetColor->setObjectName(QStringLiteral("miSetColor"));
    miRestoreColor = popmTopBgColor->addAction(QStringLiteral("恢复默认背景着色(&R)"));
    miRestoreColor->setObjectName(QStringLiteral("miRestoreColor"));
    // m_colours is dereferenced only when an action fires, so it must exist by the time the menu
    // can first be opened, not when this method runs.
    connect(miSetColor, &QAction::triggered, this, [this] { m_colours->pickTitleColour(); });
    connect(miRestoreColor, &QAction::triggered, this, [this] { m_colours->restoreTitleColour(); });
    pnlTitle->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in panel coordinates; mapToGlobal turns it into the screen position
    // that popup needs.
    connect(pnlTitle, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popmTopBgColor->popup(pnlTitle->mapToGlobal(at)); });
    // Called after every label exists, because it sets the colour of the labels' text.
    updateTitleTextColour();
}

void TFrmMain::buildCommandBar()
{
    mobMenu = new ui::CommandBar(this);
    mobMenu->setObjectName(QStringLiteral("mobMenu"));
    mobMenu->setFixedWidth(CommandBarWidth);
    mobMenu->setCaption(QStringLiteral("系统主菜单"));
    // addGroup returns each group's number, which the add lambda and openGroup use to place and
    // unfold buttons.
    const int images = mobMenu->addGroup(QStringLiteral("mxHeader2"), QStringLiteral("图像处理"));
    const int print = mobMenu->addGroup(QStringLiteral("mxHeader4"), QStringLiteral("打印报告"));
    const int query = mobMenu->addGroup(QStringLiteral("mxHeader5"), QStringLiteral("查询统计"));
    const int help = mobMenu->addGroup(QStringLiteral("mxHeader7"), QStringLiteral("帮助"));
    // The object name is used twice: as the button's name and, through commandIcon, as its icon
    // file.
    const auto add = [this](int group, const char *name, const char *caption, const char *hint) {
        return mobMenu->addButton(group, QString::fromLatin1(name), QString::fromUtf8(caption),
                                  QString::fromUtf8(hint), commandIcon(name));
    };
    // mxbImgProc is not connected here. ConnectViewerImageEditor in buildRightArea wires it
    // together with the strip.
    mxbImgProc = add(images, "mxbImgProc", "图像处理", "处理当前所选的图片");
    mxbImgPosFlag = add(images, "mxbImgPosFlag", "图片标注", "");
    mxbPrintA4 = add(print, "mxbPrintA4", "打印A4报告", "打印A4报告 - 快捷键F4");
    mxbPrint16K = add(print, "mxbPrint16K", "打印B5报告", "打印16K报告 - 快捷键F5");
    mxbPrintA4F = add(print, "mxbPrintA4F", "A4标注报告", "");
    mxbPrint16KF = add(print, "mxbPrint16KF", "B5标注报告", "");
    mxbWordPrint = add(print, "mxbWordPrint", "用Word打印", "");
    mxbGZLTJ = add(query, "mxbGZLTJ", "工作量统计", "");
    mxbQryPatientInfo = add(query, "mxbQryPatientInfo", "患者信息检索", "");
    mxbHelp = add(help, "mxbHelp", "系统帮助文档", "");
    mxbAbout = add(help, "mxbAbout", "关于本系统", "");

    connect(mxbGZLTJ, &QToolButton::clicked, this, &TFrmMain::mobMenuStatisticsClick);
    connect(mxbQryPatientInfo, &QToolButton::clicked, this, &TFrmMain::mobMenuSearchClick);
    connect(mxbImgPosFlag, &QToolButton::clicked, this, &TFrmMain::mtImgPosFlagClick);
    connect(mxbPrintA4, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons0Click);
    connect(mxbPrint16K, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons1Click);
    connect(mxbWordPrint, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons2Click);
    connect(mxbPrintA4F, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons3Click);
    connect(mxbPrint16KF, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons4Click);
    connect(mxbHelp, &QToolButton::clicked, this, &TFrmMain::mobMenuHelpClick);
    connect(mxbAbout, &QToolButton::clicked, this, &TFrmMain::mobMenuAboutClick);
    // Only the image group starts unfolded. The print buttons stay folded away, which is why the
    // F4 and F5 keys test isHidden rather than isVisible.
    mobMenu->openGroup(images);
}

void TFrmMain::buildPatientPanel()
{
    // The panel starts with the default gradient. The context menu below lets m_colours change it.
    xppnlInfo = new ui::GradientPanel(this);
    xppnlInfo->setObjectName(QStringLiteral("xppnlInfo"));
    xppnlInfo->setGradient(ui::colorFromWinColor(InfoPanelColours::DefaultGradient1),
                           ui::colorFromWinColor(InfoPanelColours::DefaultGradient2));
    auto *outer = new QHBoxLayout(xppnlInfo);
    outer->setContentsMargins(8, 6, 8, 6);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    outer->addLayout(grid, 1);

    edtZYH = readOnlyEdit(xppnlInfo, "edtZYH");
    EdtXM = readOnlyEdit(xppnlInfo, "EdtXM");
    cmbXB = disabledCombo(xppnlInfo, "cmbXB", {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("其他")});
    EdtNl = readOnlyEdit(xppnlInfo, "EdtNl");
    cmbNLDW = disabledCombo(xppnlInfo, "cmbNLDW",
                            {QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("周"), QStringLiteral("天")});
    cmbFB = disabledCombo(xppnlInfo, "cmbFB");
    dtpJCRQ = new QDateEdit(xppnlInfo);
    dtpJCRQ->setObjectName(QStringLiteral("dtpJCRQ"));
    // The date field draws its frame, text and arrows through the style sheet, as it always has.
    dtpJCRQ->setStyleSheet(QStringLiteral("QDateEdit:disabled { color: black; }"));
    dtpJCRQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // QDateEdit shows the special value text when its date equals the minimum. 1900-01-01
    // therefore reads as blank, and loading or clearing a row sets the minimum date to mean "no
    // date".
    dtpJCRQ->setSpecialValueText(QStringLiteral(" "));
    dtpJCRQ->setMinimumDate(QDate(1900, 1, 1));
    dtpJCRQ->setDate(dtpJCRQ->minimumDate());
    dtpJCRQ->setEnabled(false);
    EdtJCBH = readOnlyEdit(xppnlInfo, "EdtJCBH");
    cmbSQKS = disabledCombo(xppnlInfo, "cmbSQKS");
    cmbSQYS = disabledCombo(xppnlInfo, "cmbSQYS");
    EdtCWH = readOnlyEdit(xppnlInfo, "EdtCWH");
    // These three are pickers only (editable false). The line edit beside each one holds the
    // value.
    cmbJCYS = disabledCombo(xppnlInfo, "cmbJCYS", {}, false);
    EdtJCYS = readOnlyEdit(xppnlInfo, "EdtJCYS");
    cmbJCXM = disabledCombo(xppnlInfo, "cmbJCXM", {}, false);
    EdtJCXM = readOnlyEdit(xppnlInfo, "EdtJCXM");
    cmbLCZD = disabledCombo(xppnlInfo, "cmbLCZD", {}, false);
    EdtLCZD = readOnlyEdit(xppnlInfo, "EdtLCZD");
    cmbZB = disabledCombo(xppnlInfo, "cmbZB", {QStringLiteral("门诊"), QStringLiteral("住院")});
    // The pickers beside a text field only open their lists; the field shows the value.
    for (QComboBox *picker : {cmbJCYS, cmbJCXM, cmbLCZD})
        picker->setFixedWidth(22);

    // A caption right-aligned in its column and its field in the next.
    const auto field = [this, grid](const QString &text, QWidget *w, int row, int col,
                                    int span = 1) {
        auto *l = new QLabel(text, xppnlInfo);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, col);
        grid->addWidget(w, row, col + 1, 1, span);
    };
    // The first widget takes all the spare width. The second keeps its own width, for instance a
    // 22-pixel picker.
    const auto pair = [this](QWidget *a, QWidget *b) {
        auto *w = new QWidget(xppnlInfo);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(a, 1);
        h->addWidget(b);
        return w;
    };
    int r = 0;
    field(QStringLiteral("门诊/住院号："), edtZYH, r, 0);
    field(QStringLiteral("姓名："), EdtXM, r, 2);
    field(QStringLiteral("性别："), cmbXB, r, 4);
    field(QStringLiteral("年龄："), pair(EdtNl, cmbNLDW), r, 6);
    ++r;
    field(QStringLiteral("费别："), cmbFB, r, 0);
    field(QStringLiteral("检查日期："), dtpJCRQ, r, 2);
    field(QStringLiteral("检查编号："), EdtJCBH, r, 4, 3);
    ++r;
    field(QStringLiteral("科别："), cmbSQKS, r, 0);
    field(QStringLiteral("申请医师："), cmbSQYS, r, 2);
    field(QStringLiteral("床位号："), EdtCWH, r, 4);
    field(QStringLiteral("诊别："), cmbZB, r, 6);
    ++r;
    field(QStringLiteral("检查医师："), pair(EdtJCYS, cmbJCYS), r, 0);
    field(QStringLiteral("检查项目："), pair(EdtJCXM, cmbJCXM), r, 2);
    field(QStringLiteral("临床诊断："), pair(EdtLCZD, cmbLCZD), r, 4, 3);
    // Only the field columns stretch, so captions keep their natural width and the fields share
    // any extra room.
    for (int c : {1, 3, 5, 7})
        grid->setColumnStretch(c, 1);
    // The workstation's entry handlers: the fields can be read, stepped through and copied from.
    auto *keys = new ui::EntryKeys(xppnlInfo);
    // Only the eight line edits are attached. The disabled pick lists and the date take no focus
    // to step through.
    keys->attach({edtZYH, EdtXM, EdtNl, EdtJCBH, EdtCWH, EdtJCYS, EdtJCXM, EdtLCZD});

    // Previous and next sit side by side in row 0. The detail and exit buttons each span both
    // columns below them.
    auto *buttons = new QGridLayout;
    buttons->setSpacing(3);
    outer->addLayout(buttons);
    const auto tool = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(xppnlInfo);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(96);
        return b;
    };
    sbPrevPatient = tool("sbPrevPatient", QStringLiteral("上一位 F8"),
                         QStringLiteral("点击查看上一位患者的信息。 - 快捷键F8"));
    sbPrevPatient->setArrowType(Qt::LeftArrow);
    sbNextPatient = tool("sbNextPatient", QStringLiteral("下一位 F9"),
                         QStringLiteral("点击查看下一位患者的信息。 - 快捷键F9"));
    sbNextPatient->setArrowType(Qt::RightArrow);
    sbDetailInfo = tool("sbDetailInfo", QStringLiteral("详细资料 >>"), QStringLiteral("点击填写患者的详细资料"));
    sbExit = tool("sbExit", QStringLiteral("退出"),
                  QStringLiteral("退出") + QString::fromUtf8(ViewerShortTitle) + QStringLiteral("光盘资料浏览"));
    sbExit->setIcon(commandIcon("sbExit"));
    buttons->addWidget(sbPrevPatient, 0, 0);
    buttons->addWidget(sbNextPatient, 0, 1);
    buttons->addWidget(sbDetailInfo, 1, 0, 1, 2);
    buttons->addWidget(sbExit, 2, 0, 1, 2);
    connect(sbPrevPatient, &QToolButton::clicked, this, &TFrmMain::sbPrevPatientClick);
    connect(sbNextPatient, &QToolButton::clicked, this, &TFrmMain::sbNextPatientClick);
    connect(sbExit, &QToolButton::clicked, this, &TFrmMain::sbExitClick);
    connect(sbDetailInfo, &QToolButton::clicked, this, &TFrmMain::sbDetailInfoClick);

    popmInfoBgColor = new QMenu(this);
    popmInfoBgColor->setObjectName(QStringLiteral("popmInfoBgColor"));
    mtBgColor1 = popmInfoBgColor->addAction(QStringLiteral("设置背景渐变起始色(&1)"));
    mtBgColor2 = popmInfoBgColor->addAction(QStringLiteral("设置背景渐变终止色(&2)"));
    mtSingleBgColor = popmInfoBgColor->addAction(QStringLiteral("设置单一背景色(&3)"));
    mtGradientFill = popmInfoBgColor->addAction(QStringLiteral("取消背景渐变(&4)"));
    // The fill entry is checkable, so it shows whether the gradient is switched off.
    mtGradientFill->setCheckable(true);
    connect(mtBgColor1, &QAction::triggered, this, [this] { m_colours->pickGradientStart(); });
    connect(mtBgColor2, &QAction::triggered, this, [this] { m_colours->pickGradientEnd(); });
    connect(mtSingleBgColor, &QAction::triggered, this, [this] { m_colours->pickPlainColour(); });
    connect(mtGradientFill, &QAction::triggered, this, [this] { m_colours->switchFill(); });
    xppnlInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(xppnlInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popmInfoBgColor->popup(xppnlInfo->mapToGlobal(at)); });
}

void TFrmMain::buildVideoArea()
{
    pnlVideoMain = new QFrame(this);
    pnlVideoMain->setObjectName(QStringLiteral("pnlVideoMain"));
    // The video area starts at its design height. setVideoHeight later changes it, but only while
    // its maximum height is above zero. A maximum of zero is treated as the area being collapsed
    // and is left alone.
    pnlVideoMain->setFixedHeight(VideoAreaHeight);
    QPalette dark = pnlVideoMain->palette();
    dark.setColor(QPalette::Window, QColor(0x10, 0x14, 0x18));
    pnlVideoMain->setPalette(dark);
    pnlVideoMain->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(pnlVideoMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlVideo = new QFrame(pnlVideoMain);
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    // pnlVideo has no layout. The preview and the video widget are stacked on it with hand-set
    // geometry, so setVideoHeight must resize all three together.
    pnlVideo->setFixedSize(VideoPanelSize);
    layout->addWidget(pnlVideo, 0, Qt::AlignCenter);
    imgPreView = new FittedImageView(pnlVideo);
    imgPreView->setObjectName(QStringLiteral("imgPreView"));
    imgPreView->setBackground(Qt::white);
    imgPreView->setGeometry(QRect(QPoint(0, 0), VideoPanelSize));
    // vg1 gets its geometry only when a clip starts (mtPlayVideoClick) or when the height changes.
    vg1 = new video::VideoWidget(pnlVideo);
    vg1->setObjectName(QStringLiteral("vg1"));
    player = new video::ClipPlayer(this);
    player->setObjectName(QStringLiteral("player"));
    // Each decoded frame goes straight to vg1; the window itself plays no part in drawing the
    // clip.
    connect(player, &video::ClipPlayer::frameReady, vg1, &video::VideoWidget::setFrame);
}

void TFrmMain::buildReportArea()
{
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *row = new QHBoxLayout(Panel4);
    row->setContentsMargins(2, 2, 2, 2);
    sbHidePatientInfo = new QToolButton(Panel4);
    sbHidePatientInfo->setObjectName(QStringLiteral("sbHidePatientInfo"));
    sbHidePatientInfo->setArrowType(Qt::UpArrow);
    sbHidePatientInfo->setToolTip(QStringLiteral("隐藏视频窗口（方便书写报告）"));
    connect(sbHidePatientInfo, &QToolButton::clicked, this, &TFrmMain::sbHidePatientInfoClick);
    row->addWidget(sbHidePatientInfo);
    const auto page = [this, row](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, Panel4);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(90);
        row->addWidget(b);
    };
    page(sbCSSJ, "sbCSSJ", QStringLiteral("检查所见"));
    page(sbCSYJ, "sbCSYJ", QStringLiteral("检查意见"));
    page(sbJianYi, "sbJianYi", QStringLiteral("建  议"));
    row->addStretch(1);
    connect(sbCSSJ, &QPushButton::clicked, this, &TFrmMain::sbCSSJClick);
    connect(sbCSYJ, &QPushButton::clicked, this, &TFrmMain::sbCSYJClick);
    connect(sbJianYi, &QPushButton::clicked, this, &TFrmMain::sbJianYiClick);
    // The findings editor is added to xpPC1 first, so it is the stack's current page at start. Its
    // button starts disabled while the other two buttons are enabled.
    sbCSSJ->setEnabled(false);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(2, 0, 2, 0);
    TBVideoPosition = new QSlider(Qt::Horizontal, Panel3);
    TBVideoPosition->setObjectName(QStringLiteral("TBVideoPosition"));
    TBVideoPosition->setToolTip(QStringLiteral("视频回放进度控制"));
    TBVideoPosition->setRange(0, 0);
    bar->addWidget(TBVideoPosition);
    connect(player, &video::ClipPlayer::positionChanged, this, [this](qint64 pos, qint64 duration) {
        // While the handle is held, position reports are ignored, so playback does not pull the
        // handle away from the user.
        if (TBVideoPosition->isSliderDown())
            return; // the user is dragging: the bar is theirs
        // Blocking signals keeps these updates from emitting valueChanged, which would seek the
        // player back to the position it just reported.
        const QSignalBlocker block(TBVideoPosition);
        // The slider holds ints. A duration or position past INT_MAX is capped instead of wrapping
        // to a negative number.
        TBVideoPosition->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
        TBVideoPosition->setValue(int(qMin<qint64>(pos, INT_MAX)));
    });
    // Only unblocked changes get here, which means the user's moves. stopClip resets the range
    // with signals blocked, so closing a clip causes no seek.
    connect(TBVideoPosition, &QSlider::valueChanged, this, [this](int value) {
        // Without an open clip, moving the bar does nothing.
        if (player->isOpen())
            player->seek(value);
    });

    xpPC1 = new QStackedWidget(this);
    xpPC1->setObjectName(QStringLiteral("xpPC1"));
    const auto editor = [this](QTextEdit *&e, const char *name, const QColor &colour) {
        e = new QTextEdit(xpPC1);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        // Each editor gets its own SteadyScrollBar. The editor takes ownership of it and drops its
        // default bar.
        e->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, e));
        // A bar that is always shown never appears or vanishes between examinations, so the text's
        // wrapping width stays fixed.
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QFont f = e->font();
        f.setPixelSize(16);
        e->setFont(f);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, colour);
        e->setPalette(p);
        xpPC1->addWidget(e);
    };
    editor(reCSSJ, "reCSSJ", QColor(0xFF, 0xFF, 0xE1)); // the info colour
    editor(reCSYJ, "reCSYJ", ui::colorFromWinColor(14806753));
    editor(reJianYi, "reJianYi", ui::colorFromWinColor(14543103));
    // The findings keep some lines in sight however small the screen: the window's smallest size
    // counts them, and the video area gives up height for them (fitVideoToScreen).
    const int margin = int(std::ceil(reCSSJ->document()->documentMargin())) + reCSSJ->frameWidth();
    // Example: with a line spacing of 21 and a margin of 5, six lines give 6 × 21 + 10 + 2 = 138
    // pixels as the stack's smallest height.
    xpPC1->setMinimumHeight(FindingsLinesShown * QFontMetrics(reCSSJ->font()).lineSpacing() + 2 * margin + 2);
}

void TFrmMain::buildRightArea()
{
    xpPC2 = new QTabWidget(this);
    xpPC2->setObjectName(QStringLiteral("xpPC2"));
    imgEMV1 = new ViewerStrip(xpPC2);
    xpPC2->addTab(imgEMV1, QStringLiteral(" 患者图片 "));
    lvVideo = new QTreeWidget(xpPC2);
    lvVideo->setObjectName(QStringLiteral("lvVideo"));
    lvVideo->setHeaderLabels({QStringLiteral("视频文件")});
    lvVideo->setRootIsDecorated(false);
    // 150 pixels, or what a recording's name (17 digits and ".avi") needs in this font.
    lvVideo->setColumnWidth(
        0, qMax(150, lvVideo->fontMetrics().horizontalAdvance(QStringLiteral("00000000000000000.avi")) + 16));
    // The single column keeps its width: the header neither stretches it nor lets it be dragged.
    lvVideo->header()->setSectionResizeMode(QHeaderView::Fixed);
    lvVideo->header()->setStretchLastSection(false);
    lvVideo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvVideo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvVideo->setContextMenuPolicy(Qt::CustomContextMenu);
    xpPC2->addTab(lvVideo, QStringLiteral(" 患者视频 "));

    popMVideo = new QMenu(this);
    popMVideo->setObjectName(QStringLiteral("popMVideo"));
    // The disabled first entry serves as the menu's heading and cannot be chosen.
    QAction *title = popMVideo->addAction(QStringLiteral("     视频操作菜单"));
    title->setEnabled(false);
    popMVideo->addSeparator();
    mtPlayVideo = popMVideo->addAction(QStringLiteral("回放视频文件(&P)"));
    mtPlayVideo->setObjectName(QStringLiteral("mtPlayVideo"));
    mtDelVideo = popMVideo->addAction(QStringLiteral("删除视频文件(&D)"));
    mtDelVideo->setObjectName(QStringLiteral("mtDelVideo"));
    // The viewer deletes no file.
    mtDelVideo->setVisible(false);
    mtDelVideo->setEnabled(false);
    connect(mtPlayVideo, &QAction::triggered, this, &TFrmMain::mtPlayVideoClick);
    connect(lvVideo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popMVideo->popup(lvVideo->viewport()->mapToGlobal(at)); });
    // A double click goes through the same checks as the menu entry. mtPlayVideoClick plays only a
    // current item that is also selected.
    connect(lvVideo, &QTreeWidget::itemDoubleClicked, this, [this] { mtPlayVideoClick(); });
    // Keys pressed in the video list reach the window's eventFilter.
    lvVideo->installEventFilter(this);

    connect(imgEMV1, &ViewerStrip::imageSelected, this, &TFrmMain::imgEMV1ImageSelect);
    connect(imgEMV1, &ViewerStrip::imageHovered, this, &TFrmMain::imgEMV1Hover);
    connect(imgEMV1->mtDelImgPosFlag, &QAction::triggered, this, &TFrmMain::mtDelImgPosFlagClick);
    connect(imgEMV1->mtImgPosFlag, &QAction::triggered, this, &TFrmMain::mtImgPosFlagClick);
    // Without a data module, the image editor is connected with no database.
    ConnectViewerImageEditor(imgEMV1, mxbImgProc, this, DMMain ? &DMMain->ADOConMain : nullptr);
}

void TFrmMain::buildKeys()
{
    // A shortcut works only once its action is added to a widget. WindowShortcut makes the key
    // work from any child of the window.
    const auto key = [this](QAction *&action, Qt::Key k, auto slot) {
        action = new QAction(this);
        action->setShortcut(QKeySequence(k));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    key(actF6, Qt::Key_F6, [this] {
        // F6 follows the strip's image-processing entry: the key does nothing while that entry is
        // hidden or disabled.
        if (imgEMV1->mtImgProc->isVisible() && imgEMV1->mtImgProc->isEnabled())
            imgEMV1->mtImgProc->trigger();
    });
    // The print buttons count as shown while their group is folded away.
    key(actF4, Qt::Key_F4, [this] {
        // isVisible would be false while an ancestor (the folded group) is hidden, but isHidden
        // reflects only the button's own hiding.
        if (!mxbPrintA4->isHidden() && mxbPrintA4->isEnabled())
            mobMenuHeaders3Buttons0Click();
    });
    key(actF5, Qt::Key_F5, [this] {
        if (!mxbPrint16K->isHidden() && mxbPrint16K->isEnabled())
            mobMenuHeaders3Buttons1Click();
    });
    // click() does nothing on a disabled button, so F8 and F9 follow the buttons' enabled state.
    key(actF8, Qt::Key_F8, [this] { sbPrevPatient->click(); });
    key(actF9, Qt::Key_F9, [this] { sbNextPatient->click(); });
    key(actF10, Qt::Key_F10, [this] { pnlTitleDblClick(); });
    key(actF12, Qt::Key_F12, [this] { sbHidePatientInfo->click(); });
}

// The width follows from the height in the panel's aspect ratio. With a 4:3 panel, for example, a
// height of 360 gives a width of 480, and Panel1 becomes 482 wide.
void TFrmMain::setVideoHeight(int height)
{
    m_videoHeight = height;
    const QSize video(height * VideoPanelSize.width() / VideoPanelSize.height(), height);
    Panel1->setFixedWidth(video.width() + 2);
    // The height applies only while the area is open; a collapsed area stays at a maximum of zero.
    if (pnlVideoMain->maximumHeight() > 0)
        pnlVideoMain->setFixedHeight(height);
    pnlVideo->setFixedSize(video);
    imgPreView->setGeometry(QRect(QPoint(0, 0), video));
    vg1->setGeometry(QRect(QPoint(0, 0), video));
    // The nested layouts keep their sizes until told: the window's smallest size follows now.
    const std::function<void(QLayout *)> invalidate = [&invalidate](QLayout *l) {
        for (int i = 0; i < l->count(); ++i)
            if (QLayout *inner = l->itemAt(i)->layout())
                invalidate(inner);
        l->invalidate();
    };
    if (layout())
        invalidate(layout());
}

void TFrmMain::fitVideoToScreen()
{
    // Without a screen there is no work area to measure, and the height is left as it is.
    const QScreen *scr = screen();
    if (!scr)
        return;
    // The window is maximised: its whole frame must fit the work area. Until a window manager
    // has framed the window, room is left for a title bar and borders; once the window is on
    // screen its own frame (none without a window manager) counts.
    const QWindow *own = windowHandle();
    QMargins frame = ui::FrameMargins(this);
    if (frame.isNull() && !(own && own->isExposed()))
        frame = QMargins(4, 32, 4, 4);
    const QSize room = scr->availableGeometry().size().shrunkBy(frame);
    // The smallest window with the video area at its design size: the video's height and its
    // width (four to three) add to the window's one to one.
    const auto videoWidth = [](int height) {
        return height * VideoPanelSize.width() / VideoPanelSize.height();
    };
    // The measured size reflects the current video height. The next lines add back what earlier
    // shrinking took away, so each call starts from the design size instead of shrinking again.
    QSize need = layout() ? layout()->totalMinimumSize() : minimumSizeHint();
    need.rwidth() += videoWidth(VideoAreaHeight) - videoWidth(m_videoHeight);
    // A collapsed video area takes no height, so only its width is added back.
    if (pnlVideoMain->maximumHeight() > 0)
        need.rheight() += VideoAreaHeight - m_videoHeight;
    const int overWidth = need.width() - room.width();
    // The cut is whichever is larger: the height overrun, or the width overrun turned into height
    // and rounded up. With 4:3, 100 pixels too wide gives (300 + 3) / 4 = 75, and 101 gives (303 +
    // 3) / 4 = 76.
    const int cut = std::max({0, need.height() - room.height(),
                              (overWidth * VideoPanelSize.height() + VideoPanelSize.width() - 1)
                                  / VideoPanelSize.width()});
    // However small the screen, the video area keeps at least half its design height.
    const int height = std::max(VideoAreaHeight / 2, VideoAreaHeight - cut);
    // The layouts are rebuilt only when the height actually changes. Repeated calls on the same
    // screen leave them alone.
    if (height != m_videoHeight)
        setVideoHeight(height);
}

