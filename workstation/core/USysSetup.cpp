/*
 * Provides the system settings dialog, laid out in six tabs, plus two helpers that add or remove a
 * desktop autostart entry for the program. The constructor builds every field and wires each
 * picker button to its edit. Each time the dialog is shown, FormShow reloads every field from the
 * stored system parameters and the settings INI, so edits left unsaved by a cancel are discarded.
 * Saving writes all keys back, inside one database transaction when one can be opened, and copies
 * a subset into the main window registered by showModalFor. It then writes the scrambled INI
 * values. Callers should use showModalFor, so that m_main is set before exec.
 */
#include "workstation/core/USysSetup.h"

#include "platform/ui/DialogFrame.h"
#include "workstation/acquisition/MainVideoArea.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "workstation/core/MainSettings.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "platform/sql/Database.h"
#include "platform/serial/ModemStatusPort.h"
#include "platform/sql/SqlError.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

// The constructor sets this pointer to the newest dialog; nothing in this file clears it.
TFrmSysSetup *FrmSysSetup = nullptr;

namespace {

// This text is both the first item of each port list and the value saved when no port is chosen,
// and an empty stored port is shown as it.
const QString NoPort = QStringLiteral("不使用");

// COM1..COM12 stand for the on-board ports; the machine's other serial devices (USB adapters)
// follow by path.
QStringList comPorts()
{
    return QStringList{NoPort} + serial::OfferedPortNames();
}

// The part lengths in minutes that the field offers.
constexpr std::pair<int, int> RecordMinutesOffered{5, 40};
// The item index is saved, so 0 means act on press and 1 on release; reordering the items would
// change the meaning of stored values.
const QStringList PressRelease = {QStringLiteral("踩下"), QStringLiteral("松开")};
// Index 0 means not used and 1 means used, and that index is what gets saved.
const QStringList NoYesUse = {QStringLiteral("不使用"), QStringLiteral("使  用")};

// AdjustToContents makes each list as wide as its longest item.
QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(220);
    return e;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QToolButton *picker(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    return b;
}

// An edit with its picker button to the right.
QWidget *withPicker(QLineEdit *e, QToolButton *b)
{
    // The row takes the edit's parent, and addWidget moves both widgets into it. Stretch 1 lets
    // the edit take the spare width while the button keeps its size.
    auto *row = new QWidget(e->parentWidget());
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(e, 1);
    h->addWidget(b);
    return row;
}

// ExpandingFieldsGrow lets the edits and picker rows fill the width of the form.
QFormLayout *form(QWidget *parent)
{
    auto *f = new QFormLayout(parent);
    f->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return f;
}

// Selects item `index`, or the default item when the stored index names no item: what the screen
// shows is what the main window reads from the same key.
void selectItem(QComboBox *c, int index, int fallback = 0)
{
    // For example, a stored 7 on a two-item list, or -1 from an unreadable value, both fall back
    // to the default item.
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : fallback);
}

// Selects the item whose text equals `text`; a value the list does not offer (a port path typed
// into the settings by hand) is added, so that saving writes it back unchanged. Empty: `empty`.
void selectText(QComboBox *c, const QString &text, const QString &empty)
{
    // For example, an empty port selects the existing none item. A stored /dev/ttyUSB3 that is not
    // offered is appended and selected, and on later shows it is found rather than added again.
    const QString value = text.isEmpty() ? empty : text;
    int i = c->findText(value, Qt::MatchExactly);
    if (i < 0) {
        c->addItem(value);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

QString flag(bool on)
{
    // Flags are saved as "1" or "0"; the readers below test only for "1".
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString index(const QComboBox *c)
{
    // Saves the selected position as decimal text; an empty list would give "-1".
    return QString::number(c->currentIndex());
}

// Exec keys of a desktop entry quote an argument with double quotes and escape `"`, `` ` ``, `$`
// and `\` inside them.
QString desktopQuoted(const QString &path)
{
    // For example, /opt/my$app becomes "/opt/my\$app", quotes included.
    QString q;
    for (const QChar ch : path) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
            ch == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        q += ch;
    }
    return QLatin1Char('"') + q + QLatin1Char('"');
}

OemConnectionTest noOemDriver(const QString &)
{
    // Used when no tester is set. Only connectError is filled; the other fields keep their default
    // values.
    OemConnectionTest r;
    r.connectError = QStringLiteral("本机没有安装连接SQL Server数据库的驱动程序。");
    return r;
}

} // namespace

QString AutostartEntryPath()
{
    // Under the generic config location (~/.config on most Linux desktops), in its autostart
    // folder, with a fixed file name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/TarnixDJV8.desktop");
}

bool SetAutostart(bool on, const QString &program)
{
    const QString path = AutostartEntryPath();
    // Turning autostart off succeeds when the entry is already gone or is removed now.
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    // The result of mkpath is not checked; if the folder is missing, open fails below and false is
    // returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tarnix\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(desktopQuoted(program));
    file.write(entry.toUtf8());
    // Returns false when writing or renaming failed.
    return file.commit();
}

TFrmSysSetup::TFrmSysSetup(QWidget *parent) : QDialog(parent)
{
    // Assigned before any widget is built, so the global points at this dialog for its whole
    // construction.
    FrmSysSetup = this;
    SetFixedDialogFrame(this, QStringLiteral("FrmSysSetup"), QStringLiteral("系统参数设置"));

    xpPC1 = new QTabWidget(this);
    xpPC1->setObjectName(QStringLiteral("xpPC1"));

    // Page 1: the texts printed on reports.
    auto *tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("xpTab1"));
    {
        auto *f = form(tab1);
        EdtUnitName = edit(tab1, "EdtUnitName");
        EdtUSGXH = edit(tab1, "EdtUSGXH");
        EdtUSGCJ = edit(tab1, "EdtUSGCJ");
        EdtReportTitle = edit(tab1, "EdtReportTitle");
        f->addRow(QStringLiteral("使用单位名称："), EdtUnitName);
        f->addRow(QStringLiteral("设备型号："), EdtUSGXH);
        f->addRow(QStringLiteral("设备厂商："), EdtUSGCJ);
        f->addRow(QStringLiteral("诊断报告标题："), EdtReportTitle);
    }
    xpPC1->addTab(tab1, QStringLiteral("基本信息设置"));

    // Page 2: folders and foot switches.
    auto *tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("xpTab2"));
    {
        auto *v = new QVBoxLayout(tab2);
        // The form has no parent because it is nested in v through addLayout; giving it tab2 would
        // try to install a second top-level layout on the tab.
        auto *f = form(nullptr);
        EdtPicBaseDir = edit(tab2, "EdtPicBaseDir");
        sbBrowseDir2 = picker(tab2, "sbBrowseDir2");
        EdtWordReportDir = edit(tab2, "EdtWordReportDir");
        sbBrowseDir = picker(tab2, "sbBrowseDir");
        cmbConfirmAddNewPatient = combo(tab2, "cmbConfirmAddNewPatient",
                                        {QStringLiteral("不确认"), QStringLiteral("确认")});
        EdtModPicBaseDir = edit(tab2, "EdtModPicBaseDir");
        sbBrowseDir3 = picker(tab2, "sbBrowseDir3");
        EdtVideoBaseDir = edit(tab2, "EdtVideoBaseDir");
        sbBrowseVideoDir = picker(tab2, "sbBrowseVideoDir");
        f->addRow(QStringLiteral("图片存放目录："), withPicker(EdtPicBaseDir, sbBrowseDir2));
        f->addRow(QStringLiteral("Word报告目录："), withPicker(EdtWordReportDir, sbBrowseDir));
        f->addRow(QStringLiteral("新增患者时："), cmbConfirmAddNewPatient);
        f->addRow(QStringLiteral("模板病例图片目录："), withPicker(EdtModPicBaseDir, sbBrowseDir3));
        f->addRow(QStringLiteral("录像存放目录："), withPicker(EdtVideoBaseDir, sbBrowseVideoDir));
        v->addLayout(f);

        auto *switches = new QHBoxLayout;
        auto *g1 = new QGroupBox(QStringLiteral("视频采集用脚踏开关设置"), tab2);
        auto *f1 = form(g1);
        // Each port list gets its own item list; comPorts lists the offered ports again on each
        // call.
        cmbUseCOM = combo(g1, "cmbUseCOM", comPorts());
        cmbFootSwitch = combo(g1, "cmbFootSwitch", PressRelease);
        f1->addRow(QStringLiteral("使用的COM口："), cmbUseCOM);
        f1->addRow(QStringLiteral("何时进行拍照："), cmbFootSwitch);
        auto *g2 = new QGroupBox(QStringLiteral("录像用脚踏开关设置"), tab2);
        auto *f2 = form(g2);
        cmbUseCOM2 = combo(g2, "cmbUseCOM2", comPorts());
        cmbFootSwitch2 = combo(g2, "cmbFootSwitch2", PressRelease);
        f2->addRow(QStringLiteral("使用的COM口："), cmbUseCOM2);
        f2->addRow(QStringLiteral("何时开始/停止录像："), cmbFootSwitch2);
        switches->addWidget(g1);
        switches->addWidget(g2);
        v->addLayout(switches);
        cbConVideoAfterAddNew =
            check(tab2, "cbConVideoAfterAddNew", QStringLiteral("新增患者后才能开始采集图像"));
        v->addWidget(cbConVideoAfterAddNew);
        v->addStretch(1);
    }
    xpPC1->addTab(tab2, QStringLiteral("系统高级设置"));

    // Page 3: capture.
    auto *tab3 = new QWidget;
    tab3->setObjectName(QStringLiteral("XPTab3"));
    {
        auto *v = new QVBoxLayout(tab3);
        auto *f = form(nullptr);
        cmbVideoSwitch = combo(tab3, "cmbVideoSwitch",
                               {QStringLiteral("不切换"), QStringLiteral("图像采集"),
                                QStringLiteral("录像窗口")});
        cmbVideoCard = combo(tab3, "cmbVideoCard",
                             {QStringLiteral("普通视频卡"), QStringLiteral("OK系列卡")});
        f->addRow(QStringLiteral("自动切换到："), cmbVideoSwitch);
        f->addRow(QStringLiteral("视频采集："), cmbVideoCard);
        v->addLayout(f);

        rgRotate = new QGroupBox(QStringLiteral("采集图像时对图像进行翻转"), tab3);
        rgRotate->setObjectName(QStringLiteral("rgRotate"));
        // Button ids 0 to 3 times 90 give the stored angle, and FormShow divides by 90 to find the
        // button again.
        rotateGroup = new QButtonGroup(this);
        auto *rotateRow = new QGridLayout(rgRotate);
        const QStringList angles = {QStringLiteral("0度（无翻转）"), QStringLiteral("90度"),
                                    QStringLiteral("180度"), QStringLiteral("270度")};
        for (int i = 0; i < angles.size(); ++i) {
            auto *r = new QRadioButton(angles.at(i), rgRotate);
            // The id equals the position in angles, which is what the angle arithmetic relies on.
            rotateGroup->addButton(r, i);
            rotateRow->addWidget(r, 0, i);
        }
        v->addWidget(rgRotate);

        rgShape = new QGroupBox(QStringLiteral("图像采集区域形状"), tab3);
        rgShape->setObjectName(QStringLiteral("rgShape"));
        shapeGroup = new QButtonGroup(this);
        auto *shapeRow = new QGridLayout(rgShape);
        const QStringList shapes = {QStringLiteral("正常（全图）"), QStringLiteral("圆形"),
                                    QStringLiteral("椭圆形")};
        for (int i = 0; i < shapes.size(); ++i) {
            auto *r = new QRadioButton(shapes.at(i), rgShape);
            // Here the id is the stored shape number itself: 0 is full image, 1 circle, 2 ellipse.
            shapeGroup->addButton(r, i);
            shapeRow->addWidget(r, 0, i);
        }
        v->addWidget(rgShape);

        cbAudioRecord = check(tab3, "cbAudioRecord", QStringLiteral("同步录音"));
        cbAddTimeFlag = check(tab3, "cbAddTimeFlag", QStringLiteral("采集图片时加上时间戳"));
        v->addWidget(cbAudioRecord);
        v->addWidget(cbAddTimeFlag);

        auto *dc = new QGroupBox(QStringLiteral("数码相机照片位置"), tab3);
        auto *dcLayout = new QVBoxLayout(dc);
        EdtDCDir = edit(dc, "EdtDCDir");
        sbBrowseDir4 = picker(dc, "sbBrowseDir4");
        cbDCDelOld = check(dc, "cbDCDelOld", QStringLiteral("导入后删除原图片"));
        dcLayout->addWidget(withPicker(EdtDCDir, sbBrowseDir4));
        dcLayout->addWidget(cbDCDelOld);
        v->addWidget(dc);
        v->addStretch(1);
    }
    xpPC1->addTab(tab3, QStringLiteral("视频采集设置"));

    // Page 4: styles, recording, backup.
    auto *tab4 = new QWidget;
    tab4->setObjectName(QStringLiteral("xpTab4"));
    {
        auto *v = new QVBoxLayout(tab4);
        auto *f = form(nullptr);
        cmbZDCKStyle = combo(tab4, "cmbZDCKStyle",
                             {QStringLiteral("传统风格"), QStringLiteral("浮动工具栏风格")});
        f->addRow(QStringLiteral("使用哪种风格的诊断词库："), cmbZDCKStyle);
        cbVideoNameDialog = check(tab4, "cbVideoNameDialog", QStringLiteral("显示录像命名对话框"));
        f->addRow(QString(), cbVideoNameDialog);
        auto *minutes = new QWidget(tab4);
        auto *mh = new QHBoxLayout(minutes);
        mh->setContentsMargins(0, 0, 0, 0);
        spMin = new QSpinBox(minutes);
        spMin->setObjectName(QStringLiteral("spMin"));
        // This is the initial 5 to 40 minute range; FormShow widens it when the stored value lies
        // outside.
        spMin->setRange(RecordMinutesOffered.first, RecordMinutesOffered.second);
        mh->addWidget(new QLabel(QStringLiteral("连续录像"), minutes));
        mh->addWidget(spMin);
        mh->addWidget(new QLabel(QStringLiteral("分钟后重新命名录像文件（开始新录像）。"), minutes));
        mh->addStretch(1);
        f->addRow(QString(), minutes);
        cmbDJStyle = combo(tab4, "cmbDJStyle", {QStringLiteral("实时登记"), QStringLiteral("集中登记")});
        f->addRow(QStringLiteral("使用哪种风格的登记界面："), cmbDJStyle);
        EdtVideoProcApp = edit(tab4, "EdtVideoProcApp");
        sbVideoProcApp = picker(tab4, "sbVideoProcApp");
        f->addRow(QStringLiteral("视频处理软件："), withPicker(EdtVideoProcApp, sbVideoProcApp));
        cmbRepShenHe = combo(tab4, "cmbRepShenHe", NoYesUse);
        f->addRow(QStringLiteral("是否使用报告审核机制："), cmbRepShenHe);
        cmbRepImageFlag = combo(tab4, "cmbRepImageFlag",
                                {QStringLiteral("不打印"), QStringLiteral("打  印")});
        f->addRow(QStringLiteral("报告中是否打印图片命名："), cmbRepImageFlag);
        cbAutoRun = check(tab4, "cbAutoRun", QStringLiteral("系统启动时自动启动工作站"));
        f->addRow(QString(), cbAutoRun);
        EdtAutoBakDir = edit(tab4, "EdtAutoBakDir");
        sbBrow5 = picker(tab4, "sbBrow5");
        f->addRow(QStringLiteral("数据自动备份保存至："), withPicker(EdtAutoBakDir, sbBrow5));
        cmbYHKB = combo(tab4, "cmbYHKB", {QStringLiteral("不一致"), QStringLiteral("一  致")});
        f->addRow(QStringLiteral("检查医师是否和登录用户一致："), cmbYHKB);
        // Index 0 means no backup and 1 to 7 mean Monday to Sunday; the index is saved as
        // AutoBakDay.
        QStringList days{QStringLiteral("不备份")};
        for (const char *d : {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"})
            days << QString::fromUtf8(d);
        auto *bak = new QWidget(tab4);
        auto *bh = new QHBoxLayout(bak);
        bh->setContentsMargins(0, 0, 0, 0);
        cmbAutoBakDay = combo(bak, "cmbAutoBakDay", days);
        dtpAutoBakTime = new QTimeEdit(bak);
        dtpAutoBakTime->setObjectName(QStringLiteral("dtpAutoBakTime"));
        dtpAutoBakTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        bh->addWidget(cmbAutoBakDay);
        bh->addWidget(dtpAutoBakTime);
        bh->addStretch(1);
        f->addRow(QStringLiteral("自动备份于："), bak);
        v->addLayout(f);
        v->addStretch(1);
    }
    xpPC1->addTab(tab4, QStringLiteral("其他参数设置"));

    // Page 5: dictionaries, window, hospital database (hidden).
    auto *tab5 = new QWidget;
    tab5->setObjectName(QStringLiteral("xpTab5"));
    {
        auto *v = new QVBoxLayout(tab5);
        auto *f = form(nullptr);
        f->setRowWrapPolicy(QFormLayout::WrapLongRows);
        cmbUseDictDefaultValue = combo(tab5, "cmbUseDictDefaultValue", NoYesUse);
        f->addRow(QStringLiteral("是否使用字典默认值："), cmbUseDictDefaultValue);
        cmbUsePartParam = combo(tab5, "cmbUsePartParam", NoYesUse);
        f->addRow(QStringLiteral("是否使用分部位诊断词条："), cmbUsePartParam);
        v->addLayout(f);
        // Two long captions: each list stays right beside its caption.
        auto *sizeLabel = new QLabel(
            QStringLiteral("是否使用固定大小的主界面(如果您使用的是宽屏显示器，可设置为是)："), tab5);
        cmbFixedScreenSize = combo(tab5, "cmbFixedScreenSize", {QStringLiteral("否"), QStringLiteral("是")});
        auto *posLabel = new QLabel(
            QStringLiteral("使用固定大小主界面时，主界面的位置显示在屏幕的位置："), tab5);

        cmbFixedScreenPosition = combo(tab5, "cmbFixedScreenPosition",
                                       {QStringLiteral("中央"), QStringLiteral("左上角"),
                                        QStringLiteral("左侧"), QStringLiteral("顶部")});
        // Both captions are placed with their lists the same way, one row each, with a stretch so
        // the list stays beside the caption.
        for (auto [label, box] : {std::pair<QLabel *, QComboBox *>{sizeLabel, cmbFixedScreenSize},
                                  {posLabel, cmbFixedScreenPosition}}) {
            auto *row = new QHBoxLayout;
            row->addWidget(label);
            row->addWidget(box);
            row->addStretch(1);
            v->addLayout(row);
        }

        gbOemInterfaceInfo = new QGroupBox(QStringLiteral("OEM接口数据库信息参数"), tab5);
        gbOemInterfaceInfo->setObjectName(QStringLiteral("gbOemInterfaceInfo"));
        auto *fo = form(gbOemInterfaceInfo);
        EdtOEMDBServer = edit(gbOemInterfaceInfo, "EdtOEMDBServer");
        EdtOemDBName = edit(gbOemInterfaceInfo, "EdtOemDBName");
        EdtOemDBUserName = edit(gbOemInterfaceInfo, "EdtOemDBUserName");
        // The user name is masked as well as the password.
        EdtOemDBUserName->setEchoMode(QLineEdit::Password);
        EdtOemDBPassword = edit(gbOemInterfaceInfo, "EdtOemDBPassword");
        EdtOemDBPassword->setEchoMode(QLineEdit::Password);
        // The version text, not its index, is saved, and sbTestClick compares against the text
        // "2005".
        cmbSQLVer = combo(gbOemInterfaceInfo, "cmbSQLVer", {QStringLiteral("2000"), QStringLiteral("2005")});
        sbTest = new QPushButton(QStringLiteral("测试"), gbOemInterfaceInfo);
        sbTest->setObjectName(QStringLiteral("sbTest"));
        fo->addRow(QStringLiteral("数据库服务器名称或IP："), EdtOEMDBServer);
        fo->addRow(QStringLiteral("数据库名称："), EdtOemDBName);
        fo->addRow(QStringLiteral("数据库用户名："), EdtOemDBUserName);
        fo->addRow(QStringLiteral("数据库密码："), EdtOemDBPassword);
        fo->addRow(QStringLiteral("使用的SQL Server版本："), cmbSQLVer);
        fo->addRow(QString(), sbTest);
        v->addWidget(gbOemInterfaceInfo);
        v->addStretch(1);
    }
    xpPC1->addTab(tab5, QStringLiteral("其他参数设置二"));

    // Page 6: DICOM receiver settings, kept and saved but never shown.
    auto *tab6 = new QWidget;
    tab6->setObjectName(QStringLiteral("xpTab6"));
    {
        auto *v = new QVBoxLayout(tab6);
        auto *g = new QGroupBox(QStringLiteral("DICOM接收(DICOM StoreSCP)设置"), tab6);
        auto *f = form(g);
        cmbEnableStoreSCP = combo(g, "cmbEnableStoreSCP", {QStringLiteral("否"), QStringLiteral("是")});
        EdtStoreSCPPort = edit(g, "EdtStoreSCPPort");
        EdtStoreSCPAETitle = edit(g, "EdtStoreSCPAETitle");
        EdtStoreSCPTempDir = edit(g, "EdtStoreSCPTempDir");
        sbSelDir = picker(g, "sbSelDir");
        f->addRow(QStringLiteral("启用StoreSCP："), cmbEnableStoreSCP);
        f->addRow(QStringLiteral("端口："), EdtStoreSCPPort);
        f->addRow(QStringLiteral("AE Title："), EdtStoreSCPAETitle);
        f->addRow(QStringLiteral("DICOM图片临时存放位置："), withPicker(EdtStoreSCPTempDir, sbSelDir));
        v->addWidget(g);
        v->addStretch(1);
    }
    xpPC1->addTab(tab6, QStringLiteral("DICOM相关设置"));
    // Index 5 is the sixth tab, the DICOM one. It is hidden, but its fields are still loaded and
    // saved.
    xpPC1->setTabVisible(5, false);
    // The OEM group is hidden, yet FormShow loads its fields and sbOKClick writes them back.
    gbOemInterfaceInfo->hide();

    sbOK = new QPushButton(QStringLiteral("保存设置(&S)"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    // With autoDefault off, pressing Enter in an edit does not trigger save or cancel.
    sbOK->setAutoDefault(false);
    sbExit = new QPushButton(QStringLiteral("取消退出(&X)"), this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sbOK);
    buttons->addWidget(sbExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(xpPC1);
    layout->addLayout(buttons);
    resize(640, 520);

    connect(sbOK, &QPushButton::clicked, this, &TFrmSysSetup::sbOKClick);
    // Cancel closes the dialog without writing anything.
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbVideoProcApp, &QToolButton::clicked, this, &TFrmSysSetup::sbVideoProcAppClick);
    connect(sbTest, &QPushButton::clicked, this, &TFrmSysSetup::sbTestClick);
    // Each picker button is paired with the edit it fills and the title of its folder dialog.
    const std::pair<QToolButton *, std::pair<QLineEdit *, const char *>> pickers[] = {
        {sbBrowseDir, {EdtWordReportDir, "请选择存放Word报告的目录（文件夹）"}},
        {sbBrowseDir2, {EdtPicBaseDir, "请选择存放病人图片的目录（文件夹）"}},
        {sbBrowseDir3, {EdtModPicBaseDir, "请选择存放模板病例图片的目录（文件夹）"}},
        {sbBrowseDir4, {EdtDCDir, "请选择数码相机图片所在的目录（文件夹）"}},
        {sbBrowseVideoDir, {EdtVideoBaseDir, "请选择存放病人录像的目录（文件夹）"}},
        {sbBrow5, {EdtAutoBakDir, "请选择存放数据自动备份文件的位置"}},
        {sbSelDir, {EdtStoreSCPTempDir, "请选择DICOM图片的临时存放位置"}},
    };
    for (const auto &[button, target] : pickers) {
        QLineEdit *into = target.first;
        const QString title = QString::fromUtf8(target.second);
        // The edit and title are captured by value, so each button keeps its own pair after the
        // loop ends.
        connect(button, &QToolButton::clicked, this, [this, into, title] { browseInto(into, title); });
    }
}

// m_main must be set before exec, because saving copies values into that window. Returns the exec
// result, which is Accepted only after a save.
int TFrmSysSetup::showModalFor(TFrmMain *main)
{
    setMainWindow(main);
    ui::CentreOver(this, main);
    return exec();
}

// Running FormShow on every show makes each opening reload what is stored.
void TFrmSysSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmSysSetup::FormShow()
{
    // Every value comes from the store through the same reader and defaults the main window
    // uses, so a setting that takes effect only at the next start is shown as saved, not as the
    // running window still holds it, and saving never writes an old value back.
    const auto read = [](const QString &key) { return ReadSysParam(key); };
    // MainSettings supplies the parsing and defaults for most fields; the rest are read as raw
    // text.
    const MainSettings s = MainSettings::read(read);
    const auto raw = [](const char *key) { return ReadSysParam(QString::fromUtf8(key)); };
    // A value that cannot be read as a number becomes 0, which selects the first item.
    const auto number = [&raw](const char *key) { return SettingInt(raw(key), 0); };

    selectItem(cmbFootSwitch, number("FootSwitch"));
    // Stored ports are trimmed before matching, so trailing spaces do not add a separate item.
    selectText(cmbUseCOM, raw("UseCom").trimmed(), NoPort);
    selectItem(cmbFootSwitch2, number("FootSwitch2"));
    selectText(cmbUseCOM2, raw("UseCom2").trimmed(), NoPort);

    EdtUnitName->setText(s.UnitName);
    EdtUSGXH->setText(s.USGXH);
    EdtUSGCJ->setText(s.USGCJ);
    EdtReportTitle->setText(s.ReportTitle);
    EdtWordReportDir->setText(s.WordReportDir);
    EdtPicBaseDir->setText(s.PicBaseDir);
    EdtVideoBaseDir->setText(s.VideoBaseDir);
    EdtDCDir->setText(s.DCPicDir);
    EdtModPicBaseDir->setText(s.ModPicBaseDir);
    EdtVideoProcApp->setText(raw("VideoProcApp"));

    // Only "1", after trimming, selects the confirm item; any other value shows no confirmation.
    selectItem(cmbConfirmAddNewPatient, s.ConfirmAddNewPatient.trimmed() == QLatin1String("1") ? 1 : 0);
    cbConVideoAfterAddNew->setChecked(s.ConnectVideoAfterNewPatient == QLatin1String("1"));
    cbAudioRecord->setChecked(raw("AudioRecord").trimmed() == QLatin1String("1"));
    cbDCDelOld->setChecked(raw("DCDelOld").trimmed() == QLatin1String("1"));
    cbAddTimeFlag->setChecked(raw("AddTimeFlag").trimmed() == QLatin1String("1"));
    cbAutoRun->setChecked(raw("AutoRun").trimmed() == QLatin1String("1"));
    selectItem(cmbRepShenHe, s.UseRepShenHe);
    selectItem(cmbRepImageFlag, s.UseRepImageFlag);
    EdtAutoBakDir->setText(s.AutoBakDir);
    selectItem(cmbYHKB, s.YHKB == QLatin1String("1") ? 1 : 0);
    selectItem(cmbUseDictDefaultValue, s.UseDictDefaultValue ? 1 : 0);
    selectItem(cmbUsePartParam, s.UsePartParam ? 1 : 0);
    // An absent key means the fixed-size window; only "0" asks for the maximised one.
    selectItem(cmbFixedScreenSize, s.FixedScreenSize.trimmed() == QLatin1String("0") ? 0 : 1);
    selectItem(cmbFixedScreenPosition, SettingInt(s.FixedScreenPosition, 0));
    selectItem(cmbAutoBakDay, s.AutoBakDay);
    selectItem(cmbEnableStoreSCP, s.EnableStoreSCP);
    // When no port is stored, the default port from MainSettings is shown as a number, and saving
    // then writes it.
    EdtStoreSCPPort->setText(raw("StoreSCPPort").isEmpty() ? QString::number(s.StoreSCPPort)
                                                           : raw("StoreSCPPort"));
    EdtStoreSCPAETitle->setText(raw("StoreSCPAETitle"));
    EdtStoreSCPTempDir->setText(raw("StoreSCPTempDir"));
    dtpAutoBakTime->setTime(s.AutoBakTime);

    selectItem(cmbVideoSwitch, s.VideoSwitch);
    selectItem(cmbZDCKStyle, s.ZDCKStyle);
    selectItem(cmbDJStyle, s.DJStyle);
    cbVideoNameDialog->setChecked(s.VideoNameDialog);
    // The field offers 5 to 40 minutes; a stored length outside them, which the recorder
    // honours, is shown as it is and saved back unless the user changes it.
    spMin->setRange(std::min(RecordMinutesOffered.first, s.RecordTimeOut),
                    std::max(RecordMinutesOffered.second, s.RecordTimeOut));
    // Set after the range is widened, so a stored 60, for example, is kept rather than clamped to
    // 40.
    spMin->setValue(s.RecordTimeOut);
    selectItem(cmbVideoCard, s.VideoCard);

    // A stored 270, for example, checks button 3.
    rotateGroup->button(s.CapImgRotate / 90)->setChecked(true);
    // A shape outside 0 to 2 shows as the full image, and saving then writes 0.
    shapeGroup->button(s.CapImgShape >= 0 && s.CapImgShape <= 2 ? s.CapImgShape : 0)->setChecked(true);

    // The SQL version comes from the INI, not the parameter store; an empty value selects "2000".
    selectText(cmbSQLVer, ReadSettingIni(QStringLiteral("SQLVer")), QStringLiteral("2000"));
    // The OEM connection fields are read from the INI through the scrambled reader that the save
    // uses.
    EdtOEMDBServer->setText(ReadScrambledSettingIni(QStringLiteral("OemDBServer")));
    EdtOemDBName->setText(ReadScrambledSettingIni(QStringLiteral("OemDBName")));
    EdtOemDBUserName->setText(ReadScrambledSettingIni(QStringLiteral("OemDBUserName")));
    EdtOemDBPassword->setText(ReadScrambledSettingIni(QStringLiteral("OemDBPassword")));
}

void TFrmSysSetup::sbOKClick()
{
    // The description is optional; an empty one is passed when none is given.
    const auto write = [](const char *key, const QString &value, const char *desc = "") {
        WriteSysParam(QString::fromUtf8(key), value, QString::fromUtf8(desc));
    };
    // The keys go in one transaction: one sync of the file instead of one per key, and a power
    // cut leaves either the old settings or the new ones, never a mixture.
    std::optional<sql::Transaction> tx;
    // A transaction is tried only on an open connection; otherwise every key below is written on
    // its own.
    if (DMMain && DMMain->ADOConMain.isOpen()) {
        try {
            // If begin throws, tx stays empty, and both the writes and the commit skip it.
            tx.emplace(DMMain->ADOConMain);
        } catch (const sql::SqlError &) {
            // Written key by key then.
        }
    }
    // checkedId is -1 when no button is checked, which becomes 0; for example, item 2 is saved as
    // 180.
    const int rotateItem = std::max(0, rotateGroup->checkedId());
    const int rotate = rotateItem * 90;
    const int shape = std::max(0, shapeGroup->checkedId());

    write("FootSwitch", index(cmbFootSwitch));
    write("AudioRecord", flag(cbAudioRecord->isChecked()));
    write("AddTimeFlag", flag(cbAddTimeFlag->isChecked()));
    write("DCDelOld", flag(cbDCDelOld->isChecked()));
    // The port's text is saved, not its index, so hand-typed paths and the none text round-trip.
    write("UseCom", cmbUseCOM->currentText());
    write("FootSwitch2", index(cmbFootSwitch2));
    write("UseCom2", cmbUseCOM2->currentText());
    write("UnitName", EdtUnitName->text());
    write("USGXH", EdtUSGXH->text());
    write("USGCJ", EdtUSGCJ->text());
    write("ReportTitle", EdtReportTitle->text());
    write("WordReportDir", EdtWordReportDir->text(), "Word报告存储目录");
    write("PicBaseDir", EdtPicBaseDir->text(), "患者图片存储位置");
    write("VideoBaseDir", EdtVideoBaseDir->text(), "患者录像存储位置");
    write("DCPicDir", EdtDCDir->text(), "数码相机图片所在文件夹");
    write("ConfirmAddNewPatient", index(cmbConfirmAddNewPatient));
    write("ModPicBaseDir", EdtModPicBaseDir->text(), "模板（病例对照）图片所在目录");
    write("VideoSwitch", index(cmbVideoSwitch), "自动切换到的视频");
    write("ZDCKStyle", index(cmbZDCKStyle), "诊断词库风格");
    write("DJStyle", index(cmbDJStyle), "登记界面风格");
    // Kept in a local so that the same value goes to both the store and the running window.
    const int recordTimeOut = spMin->value();
    write("RecordTimeOut", QString::number(recordTimeOut), "录像时间限制");
    write("VideoCard", index(cmbVideoCard), "采用何种视频卡");
    write("UseRepShenHe", index(cmbRepShenHe), "是否使用报告审核机制");
    write("UseRepImageFlag", index(cmbRepImageFlag), "是否在报告中打印图片命名信息");
    // Only this folder is trimmed before saving; the others are saved as typed.
    write("AutoBakDir", EdtAutoBakDir->text().trimmed(), "数据自动备份保存位置");
    write("AutoBakDay", index(cmbAutoBakDay), "数据自动备份日期");
    write("AutoBakTime", AutoBakTimeText(dtpAutoBakTime->time()), "数据自动备份时间");
    write("YHKB", index(cmbYHKB), "用户捆绑");
    write("UseDictDefaultValue", index(cmbUseDictDefaultValue), "是否使用字典的默认值");
    write("UsePartParam", index(cmbUsePartParam), "是否使用分部位诊断词条");
    write("FixedScreenSize", index(cmbFixedScreenSize), "是否使用固定大小的主界面");
    write("FixedScreenPosition", index(cmbFixedScreenPosition), "使用固定大小的主界面时，其显示位置");
    write("EnableStoreSCP", index(cmbEnableStoreSCP), "是否启用StoreSCP");
    write("StoreSCPPort", EdtStoreSCPPort->text(), "StoreSCP使用的端口");
    write("StoreSCPAETitle", EdtStoreSCPAETitle->text(), "StoreSCP使用的AETitle");
    write("StoreSCPTempDir", EdtStoreSCPTempDir->text(), "StoreSCP使用的存储DICOM图片的临时目录");
    write("AutoRun", flag(cbAutoRun->isChecked()), "系统启动时是否自动启动工作站");
    // Errors are passed over, as with the rest of this screen's writes.
    SetAutostart(cbAutoRun->isChecked(), QCoreApplication::applicationFilePath());
    write("VideoProcApp", EdtVideoProcApp->text(), "视频处理软件");
    write("VideoNameDialog", flag(cbVideoNameDialog->isChecked()), "是否使用录像命名对话框");
    // The key is this literal text. A reader using a different spelling would not find the value.
    write("新增患者后才能连接到视频", flag(cbConVideoAfterAddNew->isChecked()));
    write("CapImgRotate", QString::number(rotate), "采集图像时对图像进行翻转的角度");
    write("CapImgShape", QString::number(shape), "图像采集区域形状");
    // A single commit after every key; when there is no transaction, the keys are already stored.
    if (tx) {
        try {
            tx->commit();
        } catch (const sql::SqlError &) {
            // Nothing was written; the store keeps the previous settings.
        }
    }

    // What the running main window takes at once; the rest waits for the next start.
    if (m_main) {
        // Only these fields change in the running window; the others are read again at the next
        // start.
        MainSettings &s = m_main->settings;
        s.AddTimeFlag = cbAddTimeFlag->isChecked();
        s.DCDelOld = cbDCDelOld->isChecked();
        s.VideoNameDialog = cbVideoNameDialog->isChecked();
        s.RecordTimeOut = recordTimeOut;
        s.UseRepImageFlag = cmbRepImageFlag->currentIndex();
        s.VideoCard = cmbVideoCard->currentIndex();
        s.VideoProcApp = EdtVideoProcApp->text();
        s.VideoSwitch = cmbVideoSwitch->currentIndex();
        s.ZDCKStyle = cmbZDCKStyle->currentIndex();
        // Stored as "1" or "0" text, the same form the store holds.
        s.ConnectVideoAfterNewPatient = flag(cbConVideoAfterAddNew->isChecked());
        s.CapImgRotate = rotate;
        s.CapImgShape = shape;
        // The recorder takes the sound flag from here; the video screen stores it with VideoSet2.
        if (m_main->videoArea)
            m_main->videoArea->record.audioRecord = flag(cbAudioRecord->isChecked());
    }

    // The INI writes do not take part in the transaction, so they happen even when the commit
    // failed.
    WriteScrambledSettingIni(QStringLiteral("OemDBServer"), EdtOEMDBServer->text());
    WriteScrambledSettingIni(QStringLiteral("OemDBName"), EdtOemDBName->text());
    WriteScrambledSettingIni(QStringLiteral("OemDBUserName"), EdtOemDBUserName->text());
    WriteScrambledSettingIni(QStringLiteral("OemDBPassword"), EdtOemDBPassword->text());
    WriteSettingIni(QStringLiteral("SQLVer"), cmbSQLVer->currentText());
    // Closes with Accepted once every write has been attempted; no failure is reported.
    accept();
}

void TFrmSysSetup::browseInto(QLineEdit *edit, const QString &title)
{
    // A chooser set in m_chooseFolder replaces the system dialog. Either one starts from the
    // folder already in the edit.
    const QString folder = m_chooseFolder
                               ? m_chooseFolder(title, edit->text())
                               : QFileDialog::getExistingDirectory(this, title, edit->text());
    // A cancelled choice returns an empty string and leaves the edit as it was; a chosen path is
    // stored with native separators.
    if (!folder.isEmpty())
        edit->setText(QDir::toNativeSeparators(folder));
}

void TFrmSysSetup::sbVideoProcAppClick()
{
    // The dialog opens in the folder of the current program; with an empty edit, absolutePath
    // gives the working directory.
    const QString file =
        m_chooseFile ? m_chooseFile()
                     : QFileDialog::getOpenFileName(this, QStringLiteral("请您选择文件"),
                                                    QFileInfo(EdtVideoProcApp->text()).absolutePath());
    if (file.isEmpty())
        return;
    // Here a program is a file the user may execute; its name carries no mark of it.
    const QFileInfo info(file);
    // Folders and files without execute permission are refused, and the edit keeps its previous
    // value.
    if (!info.isFile() || !info.isExecutable()) {
        ShowInfo(QStringLiteral("您必须选择程序文件。"));
        return;
    }
    EdtVideoProcApp->setText(file);
}

void TFrmSysSetup::sbTestClick()
{
    // The four placeholders are filled from the OEM fields below.
    QString connection = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;"
                                        "User ID=%3;Password=%4;Persist Security Info=True;");
    // With "2005", the provider is switched and Integrated Security=false is added before the
    // values are filled in.
    if (cmbSQLVer->currentText() == QLatin1String("2005"))
        connection.replace(QStringLiteral("SQLOLEDB.1;"),
                           QStringLiteral("SQLNCLI.1;Integrated Security=false;"));
    // The multi-argument arg fills all four placeholders in one pass, so a % in a password is not
    // replaced again.
    connection = connection.arg(EdtOEMDBServer->text(), EdtOemDBName->text(),
                                EdtOemDBUserName->text(), EdtOemDBPassword->text());
    // Without a tester, the result always reports the missing-driver error.
    const OemConnectionTest r = m_testConnection ? m_testConnection(connection) : noOemDriver(connection);
    if (!r.connected) {
        // "\r\r" puts a blank line between the message and the error text.
        ShowError(QStringLiteral("错误，无法连接到OEM接口数据库，错误信息：\r\r") + r.connectError);
        return;
    }
    ShowInfo(QStringLiteral("连接到OEM接口数据库成功！"));
    // A successful test shows two messages: one for the connection and one for the patient query.
    if (r.queryError.isEmpty())
        ShowInfo(QStringLiteral("从OEM接口服务器中查询患者信息正常！"));
    else
        ShowError(QStringLiteral("从OEM接口服务器中查询患者信息出错！\r\r错误提示信息：\r") + r.queryError);
}
