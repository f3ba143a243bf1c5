/*
 * Checks the main window's helper functions, mostly without showing a window: where
 * PlaceMainWindow puts the window for a screen, a work-area height and two setting texts; how
 * EnsureDefaultFolders fills missing folder parameters; how MainSettings::read turns stored texts
 * into typed fields; how keys and title-bar double clicks map to actions; and the clock and
 * Windows colour formats. Each data-driven slot pairs a _data method that names columns and adds
 * rows with a slot that fetches those columns by the same names and types. Only the last two slots
 * build a TDMMain, call DataModuleCreate and then make a TFrmMain, on a blank database in a test
 * folder with fake message services.
 */
#include "common/SysParam.h"
#include "platform/sql/Database.h"
#include "platform/ui/WinColor.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/MainSettings.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"

#include "platform/ui/CommandBar.h"

#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

using Settings = QMap<QString, QString>;

// Every slot makes its own folder, database or window, or calls pure functions, so no slot relies
// on state another left behind.
class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        // The screen size and the two setting texts go in; whether the placement is fixed, and for
        // fixed rows its corner and frame height, come out.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("fixedSize");
        QTest::addColumn<QString>("position");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<int>("frameHeight");
        // Work area: the screen less a 40-pixel panel.
        QTest::newRow("absent key counts as fixed, centred")
            << QSize(1280, 1024) << "" << "" << true << QPoint(128, 128) << 1024 - 40 - 128;
        // A fixed frame reaches the work area's bottom, so its height is the work area less its
        // top: 984 at top 0, and 984 − 128 = 856 at top 128.
        QTest::newRow("fixed, top left") << QSize(1280, 1024) << "1" << "1" << true << QPoint(0, 0) << 984;
        QTest::newRow("fixed, left side") << QSize(1280, 1024) << "1" << "2" << true << QPoint(0, 128) << 856;
        QTest::newRow("fixed, top") << QSize(1280, 1024) << "1" << "3" << true << QPoint(128, 0) << 984;
        // A position that is no known number, or no number at all, is centred like position "0".
        QTest::newRow("unknown position centres") << QSize(1280, 1024) << "1" << "7" << true << QPoint(128, 128) << 856;
        QTest::newRow("no number centres") << QSize(1280, 1024) << "1" << "左" << true << QPoint(128, 128) << 856;
        // The expected corners here fit half of the screen's excess over 1024 × 768 with the
        // fraction dropped: (1367 − 1024) / 2 = 171.5 gives 171, (769 − 768) / 2 = 0.5 gives 0,
        // and the frame fills the whole 769 − 40 = 729 work area.
        QTest::newRow("odd halves round towards zero") << QSize(1367, 769) << "1" << "0" << true << QPoint(171, 0) << 729;
        // "0" maximises, and so does any of these 768-high screens, whatever the setting says.
        QTest::newRow("0 maximises") << QSize(1920, 1080) << "0" << "1" << false << QPoint() << 0;
        QTest::newRow("1024x768 maximises even fixed") << QSize(1024, 768) << "1" << "0" << false << QPoint() << 0;
        QTest::newRow("wide but 768 high maximises") << QSize(1366, 768) << "1" << "0" << false << QPoint() << 0;
    }
    void placement()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, fixedSize);
        QFETCH(QString, position);
        QFETCH(bool, fixed);
        QFETCH(QPoint, topLeft);
        QFETCH(int, frameHeight);
        // The work area passed is the screen's height less the 40-pixel panel, 984 for a 1024-high
        // screen.
        const WindowPlacement p = PlaceMainWindow(screen, screen.height() - 40, fixedSize, position);
        QCOMPARE(p.fixed, fixed);
        // For a maximised placement only the fixed flag is compared.
        if (fixed) {
            QCOMPARE(p.topLeft, topLeft);
            QCOMPARE(p.frameHeight, frameHeight);
        }
    }

    void defaultFolders_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<QString>("stored"); // PicBaseDir; null: key absent
        QTest::addColumn<bool>("rewritten");
        // When rewritten is true, PicBaseDir must name the 病人图片资料 folder under the test folder and
        // that folder must exist; 空 with blanks around it, or only blanks, is replaced like a
        // missing key.
        QTest::newRow("empty table") << true << true << QString() << true;
        QTest::newRow("missing key") << true << false << QString() << true;
        QTest::newRow("空") << true << false << QStringLiteral(" 空 ") << true;
        QTest::newRow("blank") << true << false << QStringLiteral("   ") << true;
        QTest::newRow("a folder is kept") << true << false << QStringLiteral("/elsewhere/pics") << false;
        // With the store never opened nothing is written and no folder is made.
        QTest::newRow("closed store") << false << false << QString() << false;
    }
    void defaultFolders()
    {
        QFETCH(bool, open);
        QFETCH(bool, emptyTable);
        QFETCH(QString, stored);
        QFETCH(bool, rewritten);
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        sql::Database db;
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), "PelixWoRuta582");
        // Deleting every SysParam row leaves all four folder keys absent.
        if (emptyTable)
            db.execute(QStringLiteral("DELETE FROM SysParam"));
        // A null text leaves the key absent; any other text, blanks included, is stored as its
        // value.
        if (!stored.isNull())
            db.execute(QStringLiteral("INSERT INTO SysParam VALUES ('PicBaseDir', ?, 'old')"), {stored});
        SysParamStore store;
        // A closed store is still passed on, so EnsureDefaultFolders must leave the database alone
        // without one.
        if (open)
            store.open(&db);
        EnsureDefaultFolders(store, folder.path());

        const QString pics = QDir(folder.path()).filePath(QStringLiteral("病人图片资料"));
        auto value = [&](const char *key) {
            return db.scalar(QStringLiteral("SELECT ParamValue FROM SysParam WHERE ParamName = ?"),
                             {QString::fromUtf8(key)}).toString();
        };
        QCOMPARE(QFileInfo(pics).isDir(), rewritten);
        // Unless rewritten, the value read back is what was stored, or empty when the key was
        // absent.
        QCOMPARE(value("PicBaseDir"), rewritten ? pics : stored.isNull() ? QString() : stored);
        if (!open) {
            QVERIFY(!QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("Word报告"))));
            return;
        }
        // The other three keys are absent in every case here and get their folders.
        QCOMPARE(value("VideoBaseDir"), QDir(folder.path()).filePath(QStringLiteral("病人录像资料")));
        QCOMPARE(value("WordReportDir"), QDir(folder.path()).filePath(QStringLiteral("Word报告")));
        QCOMPARE(value("ModPicBaseDir"), QDir(folder.path()).filePath(QStringLiteral("模板图片")));
        QVERIFY(QFileInfo(QDir(folder.path()).filePath(QStringLiteral("模板图片"))).isDir());
        // A key the function adds also gets its description, checked here for ModPicBaseDir.
        QCOMPARE(db.scalar(QStringLiteral("SELECT ParamDesc FROM SysParam WHERE ParamName = 'ModPicBaseDir'")).toString(),
                 QStringLiteral("模板（病例对照）图片所在目录"));
    }

    void settingsDefaults_data()
    {
        // Each row gives the stored texts by key, the MainSettings field to inspect and its
        // expected value.
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        const Settings none;
        QTest::newRow("record time absent") << none << "RecordTimeOut" << QVariant(20);
        QTest::newRow("record time in range") << Settings{{"RecordTimeOut", " 35 "}} << "RecordTimeOut" << QVariant(35);
        // Minutes as stored, though the settings screen offers only 5 to 40; beyond any use: 20.
        QTest::newRow("record time 1") << Settings{{"RecordTimeOut", "1"}} << "RecordTimeOut" << QVariant(1);
        QTest::newRow("record time 4") << Settings{{"RecordTimeOut", "4"}} << "RecordTimeOut" << QVariant(4);
        QTest::newRow("record time 41") << Settings{{"RecordTimeOut", "41"}} << "RecordTimeOut" << QVariant(41);
        QTest::newRow("record time 600") << Settings{{"RecordTimeOut", "600"}} << "RecordTimeOut" << QVariant(600);
        // 0, 601, negatives and text fall back to 20; the rows show 1 and 600 as the outermost
        // values kept.
        QTest::newRow("record time 0") << Settings{{"RecordTimeOut", "0"}} << "RecordTimeOut" << QVariant(20);
        QTest::newRow("record time 601") << Settings{{"RecordTimeOut", "601"}} << "RecordTimeOut" << QVariant(20);
        QTest::newRow("record time negative") << Settings{{"RecordTimeOut", "-5"}} << "RecordTimeOut" << QVariant(20);
        QTest::newRow("record time text") << Settings{{"RecordTimeOut", "二十"}} << "RecordTimeOut" << QVariant(20);
        QTest::newRow("backup time absent") << none << "AutoBakTime" << QVariant(QTime(13, 30));
        // Accepted: 24-hour text with or without seconds, and 12-hour text with PM after it or 下午
        // before it, so 1:30:00 PM gives 13:30; anything else gives the 13:30 default.
        QTest::newRow("backup time stored") << Settings{{"AutoBakTime", "08:05:00"}} << "AutoBakTime" << QVariant(QTime(8, 5));
        QTest::newRow("backup time short old form") << Settings{{"AutoBakTime", "9:15"}} << "AutoBakTime" << QVariant(QTime(9, 15));
        QTest::newRow("backup time with pm") << Settings{{"AutoBakTime", "1:30:00 PM"}} << "AutoBakTime" << QVariant(QTime(13, 30));
        QTest::newRow("backup time chinese pm") << Settings{{"AutoBakTime", "下午 2:00:00"}} << "AutoBakTime" << QVariant(QTime(14, 0));
        QTest::newRow("backup time garbage") << Settings{{"AutoBakTime", "午饭后"}} << "AutoBakTime" << QVariant(QTime(13, 30));
        // A negative VideoSwitch reads as 0, while 2 is kept.
        QTest::newRow("video switch negative") << Settings{{"VideoSwitch", "-1"}} << "VideoSwitch" << QVariant(0);
        QTest::newRow("video switch 2") << Settings{{"VideoSwitch", "2"}} << "VideoSwitch" << QVariant(2);
        QTest::newRow("connect video absent") << none << "ConnectVideoAfterNewPatient" << QVariant("1");
        // This field is read under a Chinese key, not its own name, and keeps its value as text.
        QTest::newRow("connect video 0") << Settings{{"新增患者后才能连接到视频", "0"}} << "ConnectVideoAfterNewPatient" << QVariant("0");
        // A rotation of 45 reads as 0, while 270 is kept.
        QTest::newRow("rotate 45") << Settings{{"CapImgRotate", "45"}} << "CapImgRotate" << QVariant(0);
        QTest::newRow("rotate 270") << Settings{{"CapImgRotate", "270"}} << "CapImgRotate" << QVariant(270);
        QTest::newRow("StoreSCP port absent") << none << "StoreSCPPort" << QVariant(2008);
        QTest::newRow("DJStyle text") << Settings{{"DJStyle", "集中"}} << "DJStyle" << QVariant(0);
        // VideoNameDialog is trimmed before it is read as a flag; DCDelOld is not, so " 1" reads
        // false.
        QTest::newRow("name dialog trimmed") << Settings{{"VideoNameDialog", " 1 "}} << "VideoNameDialog" << QVariant(true);
        QTest::newRow("delete after import untrimmed") << Settings{{"DCDelOld", " 1"}} << "DCDelOld" << QVariant(false);
        QTest::newRow("part phrases") << Settings{{"UsePartParam", "1"}} << "UsePartParam" << QVariant(true);
        QTest::newRow("backup dir trimmed") << Settings{{"AutoBakDir", " /bak "}} << "AutoBakDir" << QVariant("/bak");
        QTest::newRow("backup day absent") << none << "AutoBakDay" << QVariant(0);
    }
    void settingsDefaults()
    {
        QFETCH(Settings, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // QMap::value yields an empty string for an absent key, so read cannot tell an absent key
        // from an empty one.
        const MainSettings s = MainSettings::read([&](const QString &k) { return stored.value(k); });
        // Gathering the fields into one hash lets each row name its field as text.
        const QHash<QString, QVariant> fields = {
            {"RecordTimeOut", s.RecordTimeOut}, {"AutoBakTime", s.AutoBakTime},
            {"VideoSwitch", s.VideoSwitch}, {"ConnectVideoAfterNewPatient", s.ConnectVideoAfterNewPatient},
            {"CapImgRotate", s.CapImgRotate}, {"StoreSCPPort", s.StoreSCPPort}, {"DJStyle", s.DJStyle},
            {"VideoNameDialog", s.VideoNameDialog}, {"DCDelOld", s.DCDelOld},
            {"UsePartParam", s.UsePartParam}, {"AutoBakDir", s.AutoBakDir}, {"AutoBakDay", s.AutoBakDay},
        };
        // Without this check a misspelt field would be compared as an invalid QVariant, with a
        // less telling failure.
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), expected);
    }

    void autoBakTimeIsWrittenInTheFormItIsRead()
    {
        // The text is zero-padded hours, minutes and seconds, and reading it back keeps the
        // seconds.
        QCOMPARE(AutoBakTimeText(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
        QCOMPARE(ReadAutoBakTime(AutoBakTimeText(QTime(23, 59, 1))), QTime(23, 59, 1));
    }

    void functionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("action");
        QTest::newRow("F2") << int(Qt::Key_F2) << 0 << 0 << int(FunctionKeyAction::CaptureImage);
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << 0 << int(FunctionKeyAction::PrintA4);
        QTest::newRow("F9") << int(Qt::Key_F9) << 0 << 0 << int(FunctionKeyAction::NextPatient);
        QTest::newRow("F10") << int(Qt::Key_F10) << 0 << 0 << int(FunctionKeyAction::ToggleMinimised);
        QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 0 << int(FunctionKeyAction::HideVideoArea);
        // The keypad flag is ignored, but Shift, Ctrl or Alt, or any mouse button held down, gives
        // None.
        QTest::newRow("keypad flag is no modifier") << int(Qt::Key_F8) << int(Qt::KeypadModifier) << 0 << int(FunctionKeyAction::PreviousPatient);
        QTest::newRow("Shift+F9") << int(Qt::Key_F9) << int(Qt::ShiftModifier) << 0 << int(FunctionKeyAction::None);
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier) << 0 << int(FunctionKeyAction::None);
        QTest::newRow("Alt+F2") << int(Qt::Key_F2) << int(Qt::AltModifier) << 0 << int(FunctionKeyAction::None);
        QTest::newRow("F9 with mouse down") << int(Qt::Key_F9) << 0 << int(Qt::LeftButton) << int(FunctionKeyAction::None);
        QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 0 << int(FunctionKeyAction::None);
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << 0 << int(FunctionKeyAction::None);
    }
    void functionKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, buttons);
        QFETCH(int, action);
        // Enums travel as int, so the data columns need no registered types.
        QCOMPARE(int(MapFunctionKey(key, Qt::KeyboardModifiers(modifiers), Qt::MouseButtons(buttons))), action);
    }

    void titleBarToggle_data()
    {
        QTest::addColumn<QString>("fixedScreenSize");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("result");
        const int normal = Qt::WindowNoState, min = Qt::WindowMinimized, max = Qt::WindowMaximized;
        const int minimise = int(TitleToggle::Minimise), restore = int(TitleToggle::ShowNormal),
                  maximise = int(TitleToggle::Maximise);
        // With "1", blanks trimmed, the toggle restores from any minimised state and otherwise
        // minimises, even a maximised window.
        QTest::newRow("fixed, normal") << "1" << normal << minimise;
        QTest::newRow("fixed, minimised") << "1" << min << restore;
        QTest::newRow("fixed, maximised on a small screen") << "1" << max << minimise;
        QTest::newRow("fixed, minimised from maximised") << "1" << (min | max) << restore;
        QTest::newRow("fixed, blanks around") << " 1 " << normal << minimise;
        // An absent key places the window at its fixed size, yet F10 maximises it.
        QTest::newRow("absent, normal") << "" << normal << maximise;
        QTest::newRow("absent, maximised") << "" << max << minimise;
        QTest::newRow("absent, minimised") << "" << min << maximise;
        QTest::newRow("absent, minimised from maximised") << "" << (min | max) << maximise;
        // Any other value minimises only a window that is maximised and not minimised, and
        // maximises in every other state, min | max included.
        QTest::newRow("0, maximised") << "0" << max << minimise;
        QTest::newRow("0, normal") << "0" << normal << maximise;
        QTest::newRow("2, normal") << "2" << normal << maximise;
        QTest::newRow("text, normal") << "yes" << normal << maximise;
    }
    void titleBarToggle()
    {
        QFETCH(QString, fixedScreenSize);
        QFETCH(int, state);
        QFETCH(int, result);
        QCOMPARE(int(TitleBarToggle(fixedScreenSize, Qt::WindowStates(state))), result);
    }

    void clockFormat()
    {
        // Zero-padded 24-hour form: 17:05:09 on 4 March is written 2026-03-04 17:05:09.
        QCOMPARE(ClockText(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9))), QStringLiteral("2026-03-04 17:05:09"));
    }

    void windowsColourNumbers()
    {
        // A Windows colour number keeps red in the low byte and blue in the high one: QColor(0x12,
        // 0x34, 0x56) becomes 0x563412, and 255 is pure red.
        QCOMPARE(ui::colorFromWinColor(255), QColor(255, 0, 0));
        QCOMPARE(ui::colorFromWinColorText(QStringLiteral("16244694")), QColor(0xD6, 0xDF, 0xF7));
        QCOMPARE(ui::winColorFromColor(QColor(0x12, 0x34, 0x56)), qint64(0x563412));
        // A colour name or a negative number gives an invalid QColor.
        QVERIFY(!ui::colorFromWinColorText(QStringLiteral("clBtnFace")).isValid());
        QVERIFY(!ui::colorFromWinColor(-16777201).isValid());
    }

    // The label text and the opened command group set after the first show survive a hide and a
    // second show, so the first-show work that writes the user's name runs once only.
    void firstShowRunsOnce()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        testing::ScopedServices services;
        TDMMain dm;
        dm.DataModuleCreate();
        TFrmMain main;
        main.FCurrentUserName = QStringLiteral("张医生");
        main.show();
        QCOMPARE(main.lbUserName->text(), QStringLiteral("当前用户：张医生"));
        main.mobMenu->openGroup(3);
        main.lbUserName->setText(QStringLiteral("changed"));
        main.hide();
        main.show();
        QCOMPARE(main.lbUserName->text(), QStringLiteral("changed"));
        QCOMPARE(main.mobMenu->openedGroup(), 3);
    }

    void wordPrintRefusals()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        testing::ScopedServices services;
        TDMMain dm;
        dm.DataModuleCreate();
        TFrmMain main;
        // With report review on, the first click is refused for lacking the review right, the
        // second for having no current examination; the third, with both met, adds no message.
        main.settings.UseRepShenHe = 1;
        main.mxbWordPrint->click();
        main.FCurrentUserShenHe = true;
        main.mxbWordPrint->click();
        main.FCurrentExamNo = QStringLiteral("20260101-000001");
        main.mxbWordPrint->click();
        QCOMPARE(services.messages.shown.size(), 2);
        QVERIFY(services.messages.shown[0].text.startsWith(QStringLiteral("很抱歉，您没有报告审核权限")));
        QCOMPARE(services.messages.shown[1].text, QStringLiteral("无当前患者，此时无法执行打印操作！"));
    }
};

// QTEST_MAIN makes the application and runs every private slot; the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindow_frame.moc"
