// The main window's commands as a user meets them: the command bar's names, captions, hints,
// groups and rights; commands whose screens are missing never look live; window captions.

#include "common/BlankDatabase.h"
#include "platform/ui/CommandBar.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "platform/ui/RadioGroup.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/PendingCommands.h"
#include "workstation/core/Program.h"
#include "workstation/core/UChgPWD.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UExitMethod.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/USplash.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/core/UserRights.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/UDictSetupNew.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Counts the slots on a signal of any object (receivers() is protected; a pointer to it taken
// through a derived class may be applied to any QObject).
struct SignalPeek : QObject
{
    // Taken inside a class derived from QObject, the pointer to the protected receivers member is
    // allowed, and it can then be applied to any QObject. It returns how many connections the
    // given signal has.
    static int receiversOf(const QObject *o, const char *signal) { return (o->*(&SignalPeek::receivers))(signal); }
};

// A workstation folder with a blank database and its data module.
struct Workstation
{
    // Declared before dm, so the folder and services exist before the data module is made and
    // outlive it on destruction.
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    std::unique_ptr<TDMMain> dm;
    Workstation()
    {
        // The blank database must be on disk before DataModuleCreate opens it.
        folder.createBlankDatabase();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
    }
};

} // namespace

class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void commandBar_data()
    {
        // Rights are numbered from 1, so row n checks commandButtons()[n-1] and
        // UserRightNames[n-1].
        QTest::addColumn<int>("right");           // Fn: the button's position across the bar
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<QString>("groupCaption");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("rightName"); // as the user manager lists it
        // Each row is named after the button's object name, so a failure names the command.
        auto row = [](int right, const char *group, const char *groupCaption, const char *name,
                      const char *caption, const char *hint, const char *rightName) {
            QTest::newRow(name) << right << QString::fromUtf8(group) << QString::fromUtf8(groupCaption)
                                << QString::fromUtf8(name) << QString::fromUtf8(caption)
                                << QString::fromUtf8(hint) << QString::fromUtf8(rightName);
        };
        row(1, "mxHeader1", "患者信息", "mxbOpenPatient", "患者登记", "登记/打开患者信息", "患者登记");
        row(2, "mxHeader1", "患者信息", "mxbSavePatient", "保存患者", "保存当前患者信息", "保存患者");
        row(3, "mxHeader1", "患者信息", "mxbDelPatient", "删除患者", "删除当前患者信息", "删除患者");
        row(4, "mxHeader1", "患者信息", "mxbReportChgLog", "报告修改记录", "", "报告修改记录");
        row(5, "mxHeader1", "患者信息", "mxbBookingCheck", "患者预约", "", "患者预约");
        row(6, "mxHeader2", "图像处理", "mxbImportImg", "导入图片", "导入图片到当前患者资料库", "导入图片");
        row(7, "mxHeader2", "图像处理", "mxbDelImg", "删除图片", "删除当前所选的图片", "删除图片");
        row(8, "mxHeader2", "图像处理", "mxbImgProc", "图像处理", "处理当前所选的图片", "图像处理");
        row(9, "mxHeader2", "图像处理", "mxbImgFlag", "图片命名", "标识图像（设置疾病分类）", "图片命名");
        row(10, "mxHeader2", "图像处理", "mxbDelImgFlag", "取消图片命名", "删除图片标识（疾病分类）", "取消图片命名");
        row(11, "mxHeader2", "图像处理", "mxbImgPosFlag", "图片标注", "", "图片标注");
        row(12, "mxHeader2", "图像处理", "mxbDelImgPosFlag", "取消图片标注", "", "取消图片标注");
        row(13, "mxHeader2", "图像处理", "mxbImportPhotoFromDC", "导入DC图片", "", "从数码相机导入图片");
        row(14, "mxHeader2", "图像处理", "mxbBatchImportDC", "批量导入DC照片", "批量导入数码相机照片", "数码相机照片批量导入");
        row(15, "mxHeader3", "诊断词库", "mxbZDCK", "诊断词库", "使用/维护诊断词库 - 快捷键F7", "诊断词库");
        row(16, "mxHeader3", "诊断词库", "mxbBLDZ", "病例对照", "", "病例对照");
        row(17, "mxHeader3", "诊断词库", "mxbPartParmSetup", "分部位诊断词库", "", "分部位诊断词库维护");
        row(18, "mxHeader4", "打印报告", "mxbPrintA4", "打印A4报告", "打印A4报告 - 快捷键F4", "打印A4幅面报告");
        row(19, "mxHeader4", "打印报告", "mxbPrint16K", "打印B5报告", "打印16K报告 - 快捷键F5", "打印B5幅面报告");
        row(20, "mxHeader4", "打印报告", "mxbWordPrint", "用Word打印", "", "用Word打印");
        row(21, "mxHeader4", "打印报告", "mxbPrintA4F", "A4标注报告", "", "A4标注报告");
        row(22, "mxHeader4", "打印报告", "mxbPrint16KF", "B5标注报告", "", "B5标注报告");
        row(23, "mxHeader4", "打印报告", "mxbA4ModEdit", "A4模板设计", "", "A4打印模板设计");
        row(24, "mxHeader4", "打印报告", "mxb16KtModEdit", "B5模板设计", "", "B5打印模板设计");
        row(25, "mxHeader4", "打印报告", "mxbWordModEdit", "Word模板编辑", "", "Word模板编辑");
        row(26, "mxHeader5", "查询统计", "mxbGZLTJ", "工作量统计", "", "工作量统计");
        row(27, "mxHeader5", "查询统计", "mxbQryPatientInfo", "患者信息检索", "", "患者信息检索");
        row(28, "mxHeader5", "查询统计", "mxbCreateExamCD", "创建资料光盘", "", "创建资料光盘");
        row(29, "mxHeader6", "系统设置", "mxbSysSetup", "系统参数设置", "", "系统参数设置");
        row(30, "mxHeader6", "系统设置", "mxDictSetup", "字典维护", "", "字典维护");
        row(31, "mxHeader6", "系统设置", "mxUserMgr", "用户管理", "", "用户管理");
        row(32, "mxHeader6", "系统设置", "mxbDBBackReStore", "数据备份恢复", "", "数据备份与恢复");
        row(33, "mxHeader6", "系统设置", "mxbChgPWD", "修改用户密码", "", "修改用户密码");
        row(34, "mxHeader7", "帮助", "mxbHelp", "系统帮助文档", "", "系统帮助文档");
        row(35, "mxHeader7", "帮助", "mxbAbout", "关于本系统", "", "关于本系统");
    }
    void commandBar()
    {
        QFETCH(int, right);
        QFETCH(QString, groupName);
        QFETCH(QString, groupCaption);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, rightName);
        // No database is created here; only the folder and services are needed to build the
        // window.
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        TFrmMain main;
        const QList<QToolButton *> buttons = main.commandButtons();
        QCOMPARE(buttons.size(), 35);
        QToolButton *b = buttons.at(right - 1);
        QCOMPARE(b->objectName(), name);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), hint);
        QCOMPARE(UserRightNames.value(right - 1), rightName);
        // Scans every group and keeps the last one that holds the button; the check fails if none
        // does.
        int group = -1;
        for (int g = 0; g < main.mobMenu->groupCount(); ++g)
            if (main.mobMenu->buttons(g).contains(b))
                group = g;
        QVERIFY(group >= 0);
        QCOMPARE(main.mobMenu->groupHeader(group)->objectName(), groupName);
        QCOMPARE(main.mobMenu->groupHeader(group)->text(), groupCaption);
        // mxbSavePatient starts disabled whatever it is; every other button is enabled exactly
        // when IsCommandBuilt reports it built.
        QCOMPARE(b->isEnabled(), name != QLatin1String("mxbSavePatient") && IsCommandBuilt(name));
    }

    // Every button and menu entry that a user with all rights sees does something; the others
    // are hidden and disabled, so their keys (F3, F6, F7, F11) do nothing either.
    void onlyBuiltCommandsShow()
    {
        Workstation ws;
        TFrmMain main;
        // Applies rights for the default administrator so the buttons and actions checked below
        // are the ones a user with all rights sees.
        main.FCurrentUserName = QString::fromLatin1(DefaultAdminName);
        main.ApplyUserRights(main.FCurrentUserName);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Every view of the video switch, so each shows the buttons it shows.
        main.settings.ConnectVideoAfterNewPatient = QStringLiteral("0");
        main.FCurrentUserB1 = QStringLiteral("1");
        QStringList deadButtons;
        const auto inspect = [&] {
            // Only buttons named with the sb or mx prefix are commands; other buttons are skipped.
            for (QAbstractButton *b : main.findChildren<QAbstractButton *>()) {
                const QString name = b->objectName();
                if (!name.startsWith(QLatin1String("sb")) && !name.startsWith(QLatin1String("mx")))
                    continue;
                if (!IsCommandBuilt(name)) {
                    // An unbuilt command must be both hidden and disabled; a visible, enabled
                    // built button with no slot on clicked(bool) is collected as dead.
                    QVERIFY2(b->isHidden() && !b->isEnabled(), qPrintable(name));
                } else if (!b->isHidden() && b->isEnabled()
                           && SignalPeek::receiversOf(b, SIGNAL(clicked(bool))) == 0) {
                    deadButtons << name;
                }
            }
            for (QAction *a : main.findChildren<QAction *>()) {
                if (!IsCommandBuilt(a->objectName()))
                    QVERIFY2(!a->isVisible() && !a->isEnabled(), qPrintable(a->objectName()));
            }
        };
        // Each index of the video switch is visited once, and every view is inspected, since each
        // view shows its own set of buttons.
        for (int item : {0, 1, 3, 2}) {
            main.videoArea->rgVideoSwitch->setItemIndex(item);
            inspect();
        }
        // Collected rather than failed at once, so a single run lists every dead button.
        QCOMPARE(deadButtons, QStringList());
        // Stops the video views before the window and the workstation are destroyed.
        main.videoArea->StopVideoViews();
    }

    // Captions are exactly the program's texts: nothing (such as an application display name)
    // is added to them.
    void captions()
    {
        Workstation ws;
        TFrmLogin login;
        TFrmMain main;
        TFrmChgPWD chgPwd(&main);
        TFrmExitMethod exitMethod(true, &main);
        // The user manager and the dictionary form are built on the data module's connection, so
        // they need the Workstation's database.
        TFrmUserMgr userMgr(ws.dm->ADOConMain, &main);
        TFrmDictSetupNew dict(ws.dm->ADOConMain, &main);
        TFrmSplash splash;
        const QList<QPair<QWidget *, QString>> expected = {
            {&login, QStringLiteral("Tessaly")},
            {&main, QStringLiteral("Tessaly - 单机版")},
            {&chgPwd, QStringLiteral("修改用户密码")},
            {&exitMethod, QStringLiteral("退出确认")},
            {&userMgr, QStringLiteral("用户管理")},
            {&dict, QStringLiteral("系统字典维护")},
            {&splash, QStringLiteral("启动画面")},
        };
        for (const auto &[window, caption] : expected)
            QCOMPARE(window->windowTitle(), caption);
        QString about;
        // Queued before the click so it runs inside the about box's modal loop. It records the
        // box's title and closes it so click() returns; with no modal box, about stays empty and
        // the comparison fails.
        QTimer::singleShot(0, [&about] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                about = box->windowTitle();
                box->close();
            }
        });
        main.mxbAbout->click();
        QCOMPARE(about, QStringLiteral("关于Tessaly - 单机版"));
        // The window system adds the display name to every caption when one is set.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }

    // The application's title (what a task bar shows for the program) is "Corvalen工作站" while
    // the program starts, until the login window is made, which names the program.
    void applicationTitle()
    {
        // A known name is set first, so the change made by PrepareTarnixApplication is visible.
        QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow_commands"));
        PrepareTarnixApplication(*qApp);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Corvalen工作站"));
        Workstation ws;
        TFrmSplash splash;
        // Building the splash leaves the name alone; only building the login window changes it.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Corvalen工作站"));
        TFrmLogin login;
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tessaly - 单机版"));
        QCOMPARE(login.windowTitle(), QStringLiteral("Tessaly"));
    }
};

QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindow_commands.moc"
