#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// What the window says when the database refuses a command: the program's own words for what
// failed and why, and the database's text only after them.
class TestMainWindowDatabaseErrors : public QObject
{
    Q_OBJECT

private slots:
    void aRefusedSaveSaysWhatFailedInChinese()
    {
        testing::MainWindowFixture f;
        f.main->show();
        f.main->recordCommands->registerExam();
        const QString exam = f.main->FCurrentExamNo;
        QVERIFY(!exam.isEmpty());
        f.main->entryPanel->EdtXM->setText(QStringLiteral("李四"));
        f.main->entryPanel->EdtNl->setText(QStringLiteral("30"));
        QVERIFY(f.main->mxbSavePatient->isEnabled());

        // Another program holds the database for writing while the user saves.
        sql::Database other;
        other.open(f.dm->mainDatabasePath(), DBPasswordBytes());
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        f.services.messages.shown.clear();
        f.main->mxbSavePatient->click();
        other.execute(QStringLiteral("ROLLBACK"));

        QCOMPARE(f.services.messages.shown.size(), 1);
        const auto shown = f.services.messages.shown.first();
        QCOMPARE(shown.kind, ui::MessageKind::Error);
        QCOMPARE(shown.caption, QStringLiteral("错误提示"));
        const QStringList paragraphs = shown.text.split(QStringLiteral("\r\r"));
        QVERIFY2(paragraphs.size() == 3, qPrintable(shown.text));
        QCOMPARE(paragraphs.at(0), QStringLiteral("保存患者信息失败！"));
        QCOMPARE(paragraphs.at(1), QStringLiteral("数据库正被其他程序或另一项操作占用，请稍候重试。"));
        QCOMPARE(paragraphs.at(2), QStringLiteral("详细信息：database is locked"));
        // Nothing was stored, and the typing is still there to save again.
        QVERIFY(f.main->mxbSavePatient->isEnabled());
        QCOMPARE(f.main->entryPanel->EdtXM->text(), QStringLiteral("李四"));
        f.main->mxbSavePatient->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("患者信息保存成功！"));
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("select xm from PatientInfo where jcbh = ?"), {exam})
                     .toString(),
                 QStringLiteral("李四"));
    }
};

QTEST_MAIN(TestMainWindowDatabaseErrors)
#include "tst_mainwindow_database_errors.moc"
