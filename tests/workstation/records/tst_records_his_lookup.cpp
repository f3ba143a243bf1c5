/*
 * Tests the hospital patient lookup. Each test builds a fresh database in a temporary folder,
 * holding a customer table, and wraps it in SqlPatientSource. It then runs GetPatientFromHis with
 * a callback that collects the patients it fills and a runner that only shows the selection
 * screen. Messages go to the fake message service held by ScopedServices, so tests read what would
 * have been shown. The main-window button check uses MainWindowFixture instead of the database
 * fixture.
 */
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestFolder.h"
#include "workstation/exchange/UGetOEMInterfaceData.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// The hospital lookup over a `customer` table: prefix matches, the one-match shortcut and the
// messages; a closed connection changes nothing.
class TestRecordsHisLookup : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir dir;
        sql::Database db;
        // This member is declared after db because members are initialised in declaration order
        // and the source is given db.
        SqlPatientSource source{db};
        testing::ScopedServices services;
        // Collects, in order, every patient the lookup hands to the fill callback.
        QList<HisPatient> filled;

        Fixture()
        {
            db.open(dir.filePath(QStringLiteral("his.db")), {}, sql::Database::Mode::ReadWriteCreate);
            // ' 女 ' is padded to check trimming, and C_01 and CX01 differ only where an SQL LIKE
            // wildcard would match either one.
            db.execScript(QStringLiteral(
                "CREATE TABLE customer (archivesnum TEXT, Name TEXT, Sex TEXT, Age INTEGER);"
                "INSERT INTO customer VALUES ('A1001', '张三', ' 女 ', 45);"
                "INSERT INTO customer VALUES ('A1002', '李四', '女', 38);"
                "INSERT INTO customer VALUES ('B2001', '王五', '女', 52);"
                "INSERT INTO customer VALUES ('C_01', '赵六', '女', 29);"
                "INSERT INTO customer VALUES ('CX01', '钱七', '女', 61);"));
        }
        void lookup(const QString &keyword, PatientSource &from)
        {
            // The screen runner only calls FormShow and never picks a row, so these tests cover
            // the paths that finish without a user's choice.
            GetPatientFromHis(keyword, from, [this](const HisPatient &p) { filled << p; },
                              [](TFrmGetOEMInterfaceData &s) { s.FormShow(); });
        }
    };

private slots:
    // The lookup is not offered: its main-window button is there, captioned, but hidden and off.
    void mainWindowButtonIsHidden()
    {
        testing::MainWindowFixture f;
        QToolButton *b = f.main->sbGetOEMInterfaceData;
        QCOMPARE(b->text(), QStringLiteral("接口&J"));
        QCOMPARE(b->toolTip(), QStringLiteral("从HIS等获取患者信息。"));
        QVERIFY(b->isHidden());
        QVERIFY(!b->isEnabled());
    }

    void oneMatchFillsAtOnce()
    {
        Fixture f;
        // The blanks around B2 are expected to be trimmed, and B2 is a prefix of B2001 only.
        f.lookup(QStringLiteral("  B2 "), f.source);
        QCOMPARE(f.filled.size(), 1);
        QCOMPARE(f.filled[0].name, QStringLiteral("王五"));
        QCOMPARE(f.filled[0].number, QStringLiteral("B2001"));
        // The visit kind is 体检 even though the customer table has no such column.
        QCOMPARE(f.filled[0].visitKind, QStringLiteral("体检"));
        // The age comes back as text, not as a number.
        QCOMPARE(f.filled[0].age, QStringLiteral("52"));
        QVERIFY(f.services.messages.shown.isEmpty());
    }

    void severalMatchesWaitForAChoice()
    {
        Fixture f;
        // The screen is built directly so the test can choose a row itself.
        TFrmGetOEMInterfaceData screen(f.source);
        screen.EdtKeyword->setText(QStringLiteral("A1"));
        screen.FormShow();
        QCOMPARE(screen.LVPatient->topLevelItemCount(), 2);
        // Two matches leave the screen open and undecided.
        QCOMPARE(screen.result(), int(QDialog::Rejected));
        QCOMPARE(screen.LVPatient->topLevelItem(0)->text(1), QStringLiteral("女")); // trimmed
        screen.LVPatient->setCurrentItem(screen.LVPatient->topLevelItem(1));
        screen.sbOKClick();
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        QCOMPARE(screen.selectedPatient()->name, QStringLiteral("李四"));
    }

    void keywordMatchesLiterally()
    {
        // "C_" must not match "CX01" through the wildcard.
        Fixture f;
        f.lookup(QStringLiteral("C_"), f.source);
        QCOMPARE(f.filled.size(), 1);
        QCOMPARE(f.filled[0].name, QStringLiteral("赵六"));
    }

    void messages()
    {
        Fixture f;
        // No archivesnum starts with Z9.
        f.lookup(QStringLiteral("Z9"), f.source);
        QVERIFY(f.filled.isEmpty());
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].text,
                 QStringLiteral("错误，查询不到患者信息，请重新输入卡号/编号再试。"));

        f.services.messages.shown.clear();
        // This source has no connection, so the lookup shows one error message and fills nothing.
        UnconfiguredPatientSource closed;
        f.lookup(QStringLiteral("A1"), closed);
        QVERIFY(f.filled.isEmpty());
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown[0].kind, ui::MessageKind::Error);
        QCOMPARE(f.services.messages.shown[0].text,
                 QStringLiteral("连接到HIS或其他外部数据库失败，您将不能从HIS等系统获取患者信息，但不影响您使用系统的其他功能。"));

        f.services.messages.shown.clear();
        // With the table dropped the query itself fails, and the message carries the error text
        // after the fixed prefix.
        f.db.execute(QStringLiteral("DROP TABLE customer"));
        f.lookup(QStringLiteral("A1"), f.source);
        QVERIFY(f.filled.isEmpty());
        QVERIFY(f.services.messages.shown[0].text.startsWith(
            QStringLiteral("从HIS或其他外部数据接口获取信息失败！\r\r错误提示信息：\r\r")));

        // Confirming with nothing selected.
        f.services.messages.shown.clear();
        // A screen that never searched has no selection to confirm.
        TFrmGetOEMInterfaceData screen(f.source);
        screen.sbOKClick();
        QCOMPARE(f.services.messages.shown[0].text, QStringLiteral("请您先选择患者后再确认。"));
        QCOMPARE(screen.result(), int(QDialog::Rejected));
    }
};

// A full QApplication is needed because the tests create widgets.
QTEST_MAIN(TestRecordsHisLookup)
#include "tst_records_his_lookup.moc"
