#include "common/AppPaths.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/ReportSamples.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"
#include "workstation/records/ExamRecordController.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Report printing from the main window: the print row, the chosen images, the template and the
// preview, with the notice and the buttons given back on every way out.
class TestPrintingWindow : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        std::unique_ptr<TDMMain> dm;
        std::unique_ptr<TFrmMain> main;

        Fixture()
        {
            folder.createBlankDatabase();
            dm = std::make_unique<TDMMain>();
            dm->DataModuleCreate();
            main = std::make_unique<TFrmMain>();
            UserDirectory users(dm->ADOConMain);
            main->SetCurrentUser(*users.findByName(QStringLiteral("admin")));
            main->ApplyUserRights(QStringLiteral("admin"));
        }
        void registerExam()
        {
            main->recordCommands->registerExam();
            QVERIFY(!main->FCurrentExamNo.isEmpty());
        }
        void writeTemplate(const QString &name, int photos)
        {
            QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
            report::TemplateFile::save(testing::ExamReportTemplate(photos),
                                       folder.file(QStringLiteral("RepMod/") + name));
        }
    };

private slots:
    void refusals_data()
    {
        QTest::addColumn<bool>("approvalRule");
        QTest::addColumn<bool>("openExam");
        QTest::addColumn<QString>("message");
        QTest::newRow("no approval right")
            << true << true
            << QStringLiteral("很抱歉，您没有报告审核权限，无法打印报告！如果您需要使用此功能，请与管理员联系！");
        QTest::newRow("no examination") << false << false << QStringLiteral("无当前患者，此时无法执行打印操作！");
    }
    void refusals()
    {
        QFETCH(bool, approvalRule);
        QFETCH(bool, openExam);
        QFETCH(QString, message);
        Fixture f;
        if (openExam)
            f.registerExam();
        f.main->settings.UseRepShenHe = approvalRule ? 1 : 0;
        f.main->FCurrentUserShenHe = false;
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text, message);
        QVERIFY(f.services.reportPreview.shown.isEmpty());
    }

    void missingTemplateHidesTheNoticeAfterWritingTheRow()
    {
        Fixture f;
        f.registerExam();
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons1Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text,
                 QStringLiteral("错误，找不到0幅图片的报告模板\r\r请酌情增减图片数量并确认报告模板存在！"));
        QVERIFY(f.main->pnlPrinting->isHidden());
        QVERIFY(f.main->mxbPrint16K->isEnabled());
        QCOMPARE(f.dm->ADOConTemp.scalar(QStringLiteral("SELECT jcbh FROM PrintTempTable")).toString(),
                 f.main->FCurrentExamNo);
    }

    void previewShownOnceEvenWhenF4IsPressedAgain()
    {
        Fixture f;
        f.registerExam();
        f.writeTemplate(QStringLiteral("A4-0.frf"), 0);
        int pressedDuring = 0;
        f.services.reportPreview.onShow = [&] {
            ++pressedDuring;
            f.main->mobMenuHeaders3Buttons0Click(); // the second F4 while the first is open
        };
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(pressedDuring, 1);
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        QCOMPARE(f.services.reportPreview.shown[0].title, QStringLiteral("Tessaly - 单机版报告单"));
        QVERIFY(f.services.messages.shown.isEmpty());
        QVERIFY(f.main->pnlPrinting->isHidden());
        QVERIFY(f.main->mxbPrintA4->isEnabled());
    }

    void damagedTemplateReportsFailure()
    {
        Fixture f;
        f.registerExam();
        QDir(f.folder.path()).mkpath(QStringLiteral("RepMod"));
        QFile bad(f.folder.file(QStringLiteral("RepMod/A4-0.frf")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a template");
        bad.close();
        f.services.messages.shown.clear();
        f.main->mobMenuHeaders3Buttons0Click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        // The fixed text, then why, naming the file the clinic has to mend.
        const QString text = f.services.messages.shown[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("错误，生成报告失败！\r\r")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("A4-0.frf")), qPrintable(text));
        QVERIFY(f.main->pnlPrinting->isHidden());
    }
};

QTEST_MAIN(TestPrintingWindow)
#include "tst_printing_window.moc"
