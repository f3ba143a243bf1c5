/*
 * Drives the system settings screen TFrmSysSetup against one MainWindowFixture kept for the whole
 * run, with a new screen created before each case and destroyed after it. A case seeds values with
 * WriteSysParam through store, loads the screen with FormShow, lets sbOKClick write the fields
 * back, and reads the result through stored. The settings store outlives each case, so every case
 * writes the keys it checks. Cleanup also clears recorded messages and deletes the autostart
 * entry, which lands under a temporary XDG_CONFIG_HOME set before the fixture starts.
 */
#include "common/Helpers.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/USysSetup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using Settings = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Settings)

class TestSettingsScreen : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and released in cleanupTestCase. It supplies the main window,
    // the fake message service and the settings store.
    std::unique_ptr<testing::MainWindowFixture> fx;
    // Rebuilt for each case, so field edits made in one case never reach the next one.
    std::unique_ptr<TFrmSysSetup> frm;
    // Its path becomes XDG_CONFIG_HOME, so the autostart entry is written into a folder that is
    // removed with the test object.
    QTemporaryDir config;

    QString stored(const QString &key) { return ReadSysParam(key); }
    // Writes each pair with an empty third argument, and a failed write fails the case.
    void store(const Settings &values)
    {
        for (const auto &[k, v] : values)
            QVERIFY(WriteSysParam(k, v, QString()));
    }
    // The screen shown and saved, as "保存设置(&S)" does it.
    void showAndSave()
    {
        frm->FormShow();
        frm->sbOKClick();
    }
    // Dereferences checkedButton, so every stored rotation, even one the screen does not list,
    // must leave a button checked.
    QString shownRotate() { return frm->rotateGroup->checkedButton()->text(); }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        // The autostart entry goes under the desktop's configuration folder: a private one here.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // One program for the whole run: each case sets the keys it reads.
        fx = std::make_unique<testing::MainWindowFixture>();
    }
    void cleanupTestCase() { fx.reset(); }

    void init() { frm = std::make_unique<TFrmSysSetup>(); }
    void cleanup()
    {
        frm.reset();
        fx->services.messages.shown.clear();
        // Deleting the entry here means a later case never finds a file left by an earlier save.
        // QFile::remove on a missing file just returns false.
        QFile::remove(AutostartEntryPath());
    }

    void layoutAsGiven()
    {
        QCOMPARE(frm->windowTitle(), QStringLiteral("系统参数设置"));
        const QStringList tabs = {"基本信息设置", "系统高级设置", "视频采集设置", "其他参数设置",
                                  "其他参数设置二", "DICOM相关设置"};
        QCOMPARE(frm->xpPC1->count(), tabs.size());
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(frm->xpPC1->tabText(i), tabs.at(i));
        // DICOM and the hospital database are kept and saved but never shown.
        QVERIFY(!frm->xpPC1->isTabVisible(5));
        QVERIFY(frm->gbOemInterfaceInfo->isHidden());
        QCOMPARE(frm->sbOK->text(), QStringLiteral("保存设置(&S)"));
        QCOMPARE(frm->sbExit->text(), QStringLiteral("取消退出(&X)"));
        QCOMPARE(frm->cmbUseCOM->itemText(0), QStringLiteral("不使用"));
        // The port list has the "none" entry at index 0 and COMn at index n, so index 12 reads
        // COM12.
        QCOMPARE(frm->cmbUseCOM->itemText(12), QStringLiteral("COM12"));
        QCOMPARE(frm->spMin->minimum(), 5);
        QCOMPARE(frm->spMin->maximum(), 40);
    }

    // A stored value is shown and written back as it was, or in its one normal form.
    void roundTrip_data()
    {
        // Each row seeds key with value and expects saved back. Where they differ the screen
        // normalises the value: an empty UseCom becomes the "none" entry, RecordTimeOut 二十 or 601
        // becomes 20, an invalid AutoBakTime becomes 13:30:00, and an unlisted rotation or shape
        // becomes 0. Empty values fall back per key: ConfirmAddNewPatient and YHKB to 0,
        // FixedScreenSize to 1, StoreSCPPort to 2008.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("saved");
        auto row = [](const char *key, const char *value, const char *saved) {
            // The row name joins key and value, so rows that repeat a key still get distinct
            // names.
            QTest::newRow(QByteArray(key) + " = " + value) << QString::fromUtf8(key)
                                                          << QString::fromUtf8(value)
                                                          << QString::fromUtf8(saved);
        };
        row("FootSwitch", "1", "1");
        row("FootSwitch2", "1", "1");
        row("UseCom", "COM3", "COM3");
        row("UseCom", "", "不使用");
        row("UseCom", "/dev/ttyUSB0", "/dev/ttyUSB0");
        row("UseCom2", "COM12", "COM12");
        row("AudioRecord", "1", "1");
        row("AddTimeFlag", "1", "1");
        row("DCDelOld", "1", "1");
        row("UnitName", "某市人民医院", "某市人民医院");
        row("USGXH", "TX-8", "TX-8");
        row("USGCJ", "某厂", "某厂");
        row("ReportTitle", "红外热像检查报告", "红外热像检查报告");
        row("WordReportDir", "/srv/报告", "/srv/报告");
        row("PicBaseDir", "/srv/图片", "/srv/图片");
        row("VideoBaseDir", "/srv/录像", "/srv/录像");
        row("DCPicDir", "/media/相机", "/media/相机");
        row("ModPicBaseDir", "/srv/模板", "/srv/模板");
        row("ConfirmAddNewPatient", "1", "1");
        row("ConfirmAddNewPatient", "", "0");
        row("VideoSwitch", "2", "2");
        row("ZDCKStyle", "1", "1");
        row("DJStyle", "1", "1");
        row("RecordTimeOut", "35", "35");
        row("RecordTimeOut", "二十", "20");
        // Outside the field's 5 to 40 yet honoured by the recorder: kept while the field is not
        // changed.
        row("RecordTimeOut", "1", "1");
        row("RecordTimeOut", "600", "600");
        // 600 is kept while 601 falls back to the same 20 as non-numeric text, so 600 is the
        // highest stored value that survives a save.
        row("RecordTimeOut", "601", "20");
        row("VideoCard", "1", "1");
        row("UseRepShenHe", "1", "1");
        row("UseRepImageFlag", "1", "1");
        row("AutoBakDir", "/srv/备份", "/srv/备份");
        row("AutoBakDay", "7", "7");
        row("AutoBakTime", "08:15:00", "08:15:00");
        row("AutoBakTime", "不是时间", "13:30:00");
        row("YHKB", "1", "1");
        row("YHKB", "", "0");
        row("UseDictDefaultValue", "1", "1");
        row("UsePartParam", "1", "1");
        row("FixedScreenSize", "0", "0");
        row("FixedScreenSize", "", "1");
        row("FixedScreenPosition", "3", "3");
        row("EnableStoreSCP", "1", "1");
        row("StoreSCPPort", "104", "104");
        row("StoreSCPPort", "", "2008");
        row("StoreSCPAETitle", "TARNIX", "TARNIX");
        row("StoreSCPTempDir", "/tmp/dicom", "/tmp/dicom");
        row("VideoProcApp", "/usr/bin/kdenlive", "/usr/bin/kdenlive");
        row("VideoNameDialog", "1", "1");
        row("新增患者后才能连接到视频", "0", "0");
        row("新增患者后才能连接到视频", "", "1");
        row("CapImgRotate", "270", "270");
        row("CapImgRotate", "45", "0");
        row("CapImgShape", "2", "2");
        row("CapImgShape", "5", "0");
    }
    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, saved);
        // Saving twice shows the saved form is stable: 二十 becomes 20 on the first save and stays
        // 20 on the second.
        store({{key, value}});
        showAndSave();
        QCOMPARE(stored(key), saved);
        // Shown again from what was saved, it saves the same.
        showAndSave();
        QCOMPARE(stored(key), saved);
    }

    void controlsShowStoredValues()
    {
        // Stored codes appear as labels: an empty UseCom selects "none", FootSwitch2 1 shows 松开,
        // AutoBakDay 3 shows 星期三, DJStyle 1 shows 集中登记 and CapImgShape 1 checks the 圆形 button.
        store({{"UseCom", ""}, {"UseCom2", "COM2"}, {"FootSwitch2", "1"}, {"CapImgRotate", "180"},
               {"CapImgShape", "1"}, {"AutoBakDay", "3"}, {"AutoBakTime", "21:05:00"},
               {"DJStyle", "1"}, {"RecordTimeOut", "35"}});
        frm->FormShow();
        QCOMPARE(frm->cmbUseCOM->currentText(), QStringLiteral("不使用"));
        QCOMPARE(frm->cmbUseCOM2->currentText(), QStringLiteral("COM2"));
        QCOMPARE(frm->cmbFootSwitch2->currentText(), QStringLiteral("松开"));
        QCOMPARE(shownRotate(), QStringLiteral("180度"));
        QCOMPARE(frm->shapeGroup->checkedButton()->text(), QStringLiteral("圆形"));
        QCOMPARE(frm->cmbAutoBakDay->currentText(), QStringLiteral("星期三"));
        QCOMPARE(frm->dtpAutoBakTime->time(), QTime(21, 5));
        QCOMPARE(frm->cmbDJStyle->currentText(), QStringLiteral("集中登记"));
        QCOMPARE(frm->spMin->value(), 35);
    }

    // Settings that wait for the next start are shown and saved as stored, not as the running
    // window still holds them.
    void nextStartSettingsNotWrittenBack()
    {
        // The running window holds 0 while the store holds 1. A save that copied from the main
        // window would write 0, which the checks rule out.
        fx->main->settings.DJStyle = 0;
        fx->main->settings.ZDCKStyle = 0;
        store({{"DJStyle", "1"}, {"ZDCKStyle", "1"}});
        showAndSave();
        QCOMPARE(stored("DJStyle"), QStringLiteral("1"));
        QCOMPARE(stored("ZDCKStyle"), QStringLiteral("1"));
    }

    void mainWindowFieldsUpdatedOnSave()
    {
        // Links the screen to the running window, so that sbOKClick also updates its settings and
        // the recorder fields checked below.
        frm->setMainWindow(fx->main.get());
        frm->FormShow();
        frm->cbAddTimeFlag->setChecked(true);
        frm->cbAudioRecord->setChecked(true);
        frm->cbDCDelOld->setChecked(true);
        frm->cbVideoNameDialog->setChecked(true);
        frm->spMin->setValue(7);
        frm->cmbRepImageFlag->setCurrentIndex(1);
        frm->cmbVideoCard->setCurrentIndex(1);
        // The surrounding spaces must survive into VideoProcApp unchanged.
        frm->EdtVideoProcApp->setText(QStringLiteral(" /opt/剪辑 "));
        frm->cmbVideoSwitch->setCurrentIndex(2);
        frm->cmbZDCKStyle->setCurrentIndex(1);
        // An unticked box reaches the main window as the string "0", not as a bool.
        frm->cbConVideoAfterAddNew->setChecked(false);
        // Button id 1 of rotateGroup is expected to give CapImgRotate 90, and id 2 of shapeGroup
        // to give CapImgShape 2.
        frm->rotateGroup->button(1)->setChecked(true);
        frm->shapeGroup->button(2)->setChecked(true);
        frm->cmbDJStyle->setCurrentIndex(1);
        frm->cmbUsePartParam->setCurrentIndex(1);
        frm->sbOKClick();

        const MainSettings &s = fx->main->settings;
        QVERIFY(s.AddTimeFlag);
        QVERIFY(s.DCDelOld);
        QVERIFY(s.VideoNameDialog);
        QCOMPARE(s.RecordTimeOut, 7);
        QCOMPARE(s.UseRepImageFlag, 1);
        QCOMPARE(s.VideoCard, 1);
        QCOMPARE(s.VideoProcApp, QStringLiteral(" /opt/剪辑 "));
        QCOMPARE(s.VideoSwitch, 2);
        QCOMPARE(s.ZDCKStyle, 1);
        QCOMPARE(s.ConnectVideoAfterNewPatient, QStringLiteral("0"));
        QCOMPARE(s.CapImgRotate, 90);
        QCOMPARE(s.CapImgShape, 2);
        // The recorder's sound flag (stored with the recording view's settings).
        QCOMPARE(fx->main->videoArea->record.audioRecord, QStringLiteral("1"));
        // These take effect at the next start only.
        QCOMPARE(s.DJStyle, 0);
        QVERIFY(!s.UsePartParam);

        // After a restart the main window reads what was saved.
        frm.reset();
        // The screen is destroyed before the restart, because it still points at the main window
        // that the restart replaces.
        fx->restart();
        QCOMPARE(fx->main->settings.ZDCKStyle, 1);
        QCOMPARE(fx->main->settings.RecordTimeOut, 7);
        QVERIFY(fx->main->settings.UsePartParam);
        QCOMPARE(fx->main->settings.CapImgRotate, 90);
    }

    // The part length field offers 5 to 40 minutes, yet shows a stored value outside them (which
    // the recorder honours) as it is; saving the screen keeps it unless the user changed the
    // field. A value no recorder could use shows as the default.
    void partLengthOutsideTheFieldIsKeptUnlessChanged()
    {
        // 600 lies outside the spin box's 5..40 range, yet it is shown as 600, saved unchanged and
        // applied to the running window.
        frm->setMainWindow(fx->main.get());
        store({{"RecordTimeOut", "600"}});
        frm->FormShow();
        QCOMPARE(frm->spMin->text(), QStringLiteral("600"));
        frm->sbOKClick();
        QCOMPARE(stored("RecordTimeOut"), QStringLiteral("600"));
        QCOMPARE(fx->main->settings.RecordTimeOut, 600);

        // 601 shows as the default 20, and the range stays at 5..40, so an out-of-range display
        // never widens the field.
        store({{"RecordTimeOut", "601"}});
        frm->FormShow();
        QCOMPARE(frm->spMin->text(), QStringLiteral("20"));
        QCOMPARE(frm->spMin->minimum(), 5);
        QCOMPARE(frm->spMin->maximum(), 40);

        store({{"RecordTimeOut", "1"}});
        frm->FormShow();
        QCOMPARE(frm->spMin->text(), QStringLiteral("1"));
        // Once the user changes the field, its value replaces the kept one: 1 becomes 12 in both
        // the store and the main window.
        frm->spMin->setValue(12);
        frm->sbOKClick();
        QCOMPARE(stored("RecordTimeOut"), QStringLiteral("12"));
        QCOMPARE(fx->main->settings.RecordTimeOut, 12);
    }

    void hospitalValuesRoundTripExactly()
    {
        // Quote, percent, equals, semicolon, CJK characters and a trailing space together show
        // whether the scrambled round trip escapes or trims anything.
        const QString password = QStringLiteral("p%1w'\"=;中文 ");
        WriteScrambledSettingIni(QStringLiteral("OemDBPassword"), password);
        WriteScrambledSettingIni(QStringLiteral("OemDBServer"), QStringLiteral("10.0.0.5,1433"));
        WriteSettingIni(QStringLiteral("SQLVer"), QStringLiteral("2005"));
        showAndSave();
        QCOMPARE(ReadScrambledSettingIni(QStringLiteral("OemDBPassword")), password);
        QCOMPARE(ReadScrambledSettingIni(QStringLiteral("OemDBServer")), QStringLiteral("10.0.0.5,1433"));
        QCOMPARE(ReadSettingIni(QStringLiteral("SQLVer")), QStringLiteral("2005"));
        // The plain reader must not return the password, which shows it is stored only in
        // scrambled form.
        QVERIFY(ReadSettingIni(QStringLiteral("OemDBPassword")) != password);
    }

    void connectionTestMessages()
    {
        frm->FormShow();
        frm->EdtOEMDBServer->setText(QStringLiteral("his"));
        frm->EdtOemDBName->setText(QStringLiteral("db%2"));
        frm->EdtOemDBUserName->setText(QStringLiteral("sa"));
        frm->EdtOemDBPassword->setText(QStringLiteral("pw"));
        frm->cmbSQLVer->setCurrentText(QStringLiteral("2005"));
        QString seen;
        OemConnectionTest result;
        // Replaces the real connection: the lambda records the connection string and returns
        // result, which each step below changes before it presses the button.
        frm->setConnectionTester([&](const QString &c) { seen = c; return result; });
        auto &shown = fx->services.messages.shown;

        result.connectError = QStringLiteral("拒绝连接");
        frm->sbTestClick();
        // The fields are spliced in as typed. db%2 shows that a percent sign in the name is not
        // taken as an argument placeholder.
        QCOMPARE(seen, QStringLiteral("Provider=SQLNCLI.1;Integrated Security=false;Data Source=his;"
                                      "Initial Catalog=db%2;User ID=sa;Password=pw;"
                                      "Persist Security Info=True;"));
        QCOMPARE(shown.last().text,
                 QStringLiteral("错误，无法连接到OEM接口数据库，错误信息：\r\r拒绝连接"));

        shown.clear();
        // A successful connect with a query error gives two messages, success first and then the
        // query error.
        result = {true, {}, QStringLiteral("对象名 customer 无效")};
        frm->sbTestClick();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).text, QStringLiteral("连接到OEM接口数据库成功！"));
        QCOMPARE(shown.at(1).text,
                 QStringLiteral("从OEM接口服务器中查询患者信息出错！\r\r错误提示信息：\r对象名 customer 无效"));

        shown.clear();
        // A connect and query that both succeed end with the "query normal" message.
        result = {true, {}, {}};
        frm->sbTestClick();
        QCOMPARE(shown.last().text, QStringLiteral("从OEM接口服务器中查询患者信息正常！"));
    }

    void autostartEntryFollowsTheTick()
    {
        frm->FormShow();
        frm->cbAutoRun->setChecked(true);
        frm->sbOKClick();
        QCOMPARE(stored("AutoRun"), QStringLiteral("1"));
        QFile entry(AutostartEntryPath());
        QVERIFY(AutostartEntryPath().startsWith(config.path()));
        QVERIFY(AutostartEntryPath().endsWith(QStringLiteral("/autostart/TarnixDJV8.desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        entry.close();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The Exec line quotes the running test binary's own path, followed by a newline.
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() +
                              QStringLiteral("\"\n")));

        frm->FormShow();
        QVERIFY(frm->cbAutoRun->isChecked());
        frm->cbAutoRun->setChecked(false);
        frm->sbOKClick();
        QCOMPARE(stored("AutoRun"), QStringLiteral("0"));
        // Unticking both stores 0 and deletes the file written by the earlier save.
        QVERIFY(!QFile::exists(AutostartEntryPath()));
    }

    void videoProgramMustBeExecutable()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("说明.txt"));
        const QString program = dir.filePath(QStringLiteral("剪辑"));
        for (const QString &f : {plain, program}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        // Both files hold the same shebang line, so the check can only tell them apart by the
        // owner's execute permission.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        frm->FormShow();
        frm->EdtVideoProcApp->setText(QStringLiteral("/before"));
        QString chosen = plain;
        // Replaces the file dialog. chosen is captured by reference, so changing it changes the
        // next pick.
        frm->setFileChooser([&] { return chosen; });
        frm->sbVideoProcAppClick();
        QCOMPARE(fx->services.messages.shown.last().text, QStringLiteral("您必须选择程序文件。"));
        // A non-executable pick shows the message and leaves the previous text in place.
        QCOMPARE(frm->EdtVideoProcApp->text(), QStringLiteral("/before"));
        chosen = program;
        frm->sbVideoProcAppClick();
        QCOMPARE(frm->EdtVideoProcApp->text(), program);
    }

    void folderPickersFillTheirEdits()
    {
        frm->FormShow();
        QStringList titles;
        frm->setFolderChooser([&](const QString &title, const QString &) {
            titles << title;
            return QStringLiteral("/srv/选中");
        });
        // Each button's object name is paired with the edit it must fill. QVERIFY2 reports the
        // name of any button that is not found.
        const QList<std::pair<const char *, QLineEdit *>> pickers = {
            {"sbBrowseDir", frm->EdtWordReportDir},  {"sbBrowseDir2", frm->EdtPicBaseDir},
            {"sbBrowseDir3", frm->EdtModPicBaseDir}, {"sbBrowseDir4", frm->EdtDCDir},
            {"sbBrowseVideoDir", frm->EdtVideoBaseDir}, {"sbBrow5", frm->EdtAutoBakDir},
            {"sbSelDir", frm->EdtStoreSCPTempDir}};
        for (const auto &[name, edit] : pickers) {
            auto *button = frm->findChild<QToolButton *>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            button->click();
            QCOMPARE(edit->text(), QStringLiteral("/srv/选中"));
        }
        // Titles are recorded in click order, so index 5 belongs to sbBrow5, the automatic backup
        // picker.
        QCOMPARE(titles.first(), QStringLiteral("请选择存放Word报告的目录（文件夹）"));
        QCOMPARE(titles.at(5), QStringLiteral("请选择存放数据自动备份文件的位置"));
    }

    void cancelWritesNothing()
    {
        store({{"UnitName", "原单位"}});
        frm->FormShow();
        frm->EdtUnitName->setText(QStringLiteral("新单位"));
        // Leaving through sbExit discards the edited unit name, so the store keeps the seeded
        // value.
        frm->sbExit->click();
        QCOMPARE(stored("UnitName"), QStringLiteral("原单位"));
    }

    // The command bar's button opens the screen over the main window.
    void commandOpensTheScreen()
    {
        auto *button = fx->main->findChild<QToolButton *>(QStringLiteral("mxbSysSetup"));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("系统参数设置"));
        bool opened = false;
        // opened is set only if the modal shown is this case's frm. That screen must already show
        // the stored unit name when it appears.
        testing::OnNextModal([&](QDialog *d) {
            opened = d == frm.get();
            QCOMPARE(frm->EdtUnitName->text(), stored("UnitName"));
        });
        button->click();
        QVERIFY(opened);
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_mainwindow_settings_screen.moc"
