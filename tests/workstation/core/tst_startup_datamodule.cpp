/*
 * Tests the workstation data module's start-up and the blank database it relies on. Each case
 * builds a throwaway application folder, usually with scoped fake services, then creates the data
 * module and runs DataModuleCreate. It then checks the files, open connections, linked queries and
 * messages that start-up leaves behind. The print scratch file is compared byte for byte with the
 * copy embedded as a resource. A main database that cannot be read must leave the module running
 * with its main connection and settings closed. The last case opens a fresh blank database
 * directly and checks its version, seeded rows and column defaults.
 */
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/UDMMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reference bytes for the print scratch file, read from the Qt resource; empty if that resource is
// absent, which the first test rules out before comparing.
QByteArray embeddedPrintTemp()
{
    return readAll(QStringLiteral(":/exefile/PrintTempDB"));
}

// The exact text expected when the scratch file cannot be written; it is compared whole, so any
// change to the message breaks the second test.
const QString PrintTempError =
    QStringLiteral("建立打印临时数据文件失败！\r\r您将无法使用打印报告的功能！");

} // namespace

// Each slot makes its own TestAppFolder, so no file carries over from one case to the next.
class TestStartupDataModule : public QObject
{
    Q_OBJECT

private slots:
    void printScratchIsRewrittenAtEveryStart()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        const QString temp = folder.file(QStringLiteral("DATA/PrintTempDB.qvd"));
        {
            // Stale bytes are written first so that the equality check below proves the file is
            // rewritten at start, not just left in place.
            QFile old(temp);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("left over by an earlier run");
        }
        TDMMain dm;
        dm.DataModuleCreate();
        // Guards against a vacuous pass: with the resource missing, both sides would be empty and
        // compare equal.
        QVERIFY(!embeddedPrintTemp().isEmpty());
        QCOMPARE(readAll(temp), embeddedPrintTemp());
        QVERIFY(services.messages.shown.isEmpty());
        QVERIFY(dm.ADOConTemp.isOpen());
        QVERIFY(dm.ADOConTemp.tableExists(QStringLiteral("printtemptable")));
        QVERIFY(QFileInfo(temp).isWritable());
        QVERIFY(dm.settings.isOpen());
        QCOMPARE(dm.reportTitle(), QStringLiteral("Tessaly - 单机版报告单"));
    }

    void failedScratchWriteIsReportedEvenOverAnOldCopy()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        // Something already stands at the scratch path and cannot be replaced (a folder holding a
        // file), so the rewrite fails although the path exists.
        const QString temp = folder.file(QStringLiteral("DATA/PrintTempDB.qvd"));
        // mkpath turns the scratch path itself into a directory; the file created inside it keeps
        // that directory from being removed.
        QVERIFY(QDir().mkpath(temp));
        QFile blocker(temp + QStringLiteral("/keep"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TDMMain dm;
        dm.DataModuleCreate();
        // Exactly one message, with the fixed text, so the failure is neither swallowed nor
        // reported twice.
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].text, PrintTempError);
    }

    // Two rows: sixteen KiB of filler that is no database at all, and an empty array that the test
    // reads as the cue to build a real database under another key.
    void unreadableMainDatabaseStillStarts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("damaged") << QByteArray(16384, 'x');
        QTest::newRow("wrong key") << QByteArray();
    }
    void unreadableMainDatabaseStillStarts()
    {
        QFETCH(QByteArray, content);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString path = folder.file(QStringLiteral("DATA/DATA.qvd"));
        // The empty row builds a valid SysParam table, but under a key the module does not use, so
        // only the key makes it unreadable.
        if (content.isEmpty()) {
            sql::Database other;
            other.open(path, "not the key", sql::Database::Mode::ReadWriteCreate);
            other.execScript(
                QStringLiteral("CREATE TABLE SysParam (ParamName, ParamValue, ParamDesc);"
                               "INSERT INTO SysParam VALUES ('DJStyle','1','');"));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        TDMMain dm;
        dm.DataModuleCreate();
        // In both cases the module must start without throwing. The helpers must then fail
        // quietly: an empty read, a false write, no table and no message shown.
        QVERIFY(!dm.ADOConMain.isOpen());
        QVERIFY(!dm.settings.isOpen());
        QCOMPARE(ReadSysParam(QStringLiteral("DJStyle")), QString());
        QVERIFY(!WriteSysParam(QStringLiteral("DJStyle"), QStringLiteral("0")));
        QVERIFY(!TableExists(QStringLiteral("SysParam")));
        QVERIFY(services.messages.shown.isEmpty());
    }

    void imageNamesFollowTheCurrentExamination()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        TDMMain dm;
        dm.DataModuleCreate();
        sql::Database &db = dm.ADOConMain;
        // Two examinations, the first with two images and the second with one, so the image count
        // shows which row the detail follows.
        db.execScript(
            QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1) VALUES ('20260101-000001', '1');"
                           "INSERT INTO PatientInfo (jcbh, ZT1) VALUES ('20260101-000002', '1');"
                           "INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES "
                           "('20260101-000001', 'b.jpg', '右乳');"
                           "INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES "
                           "('20260101-000001', 'A.jpg', '左乳');"
                           "INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES "
                           "('20260101-000002', 'c.jpg', '腋下');"));
        // Only the master query is opened here; the image query opens with it. A.jpg comes first
        // although b.jpg was inserted first, so the detail rows are not in insertion order.
        dm.ADOQryPatientInfo.open(db, QStringLiteral("SELECT * FROM PatientInfo ORDER BY jcbh"));
        QVERIFY(dm.ADOQryPatientImgFlag.isOpen());
        QCOMPARE(dm.ADOQryPatientImgFlag.size(), 2);
        QCOMPARE(dm.ADOQryPatientImgFlag.value(QStringLiteral("PicName")).toString(),
                 QStringLiteral("A.jpg"));
        // Moving the master to the next row requeries the detail: one row, for the second
        // examination.
        dm.ADOQryPatientInfo.next();
        QCOMPARE(dm.ADOQryPatientImgFlag.size(), 1);
        QCOMPARE(dm.ADOQryPatientImgFlag.value(QStringLiteral("PicFlag")).toString(),
                 QStringLiteral("腋下"));
        // Closing the master closes the detail. Reopening the master on a query with no rows
        // leaves the detail closed, not open and empty.
        dm.ADOQryPatientInfo.close();
        QVERIFY(!dm.ADOQryPatientImgFlag.isOpen());
        dm.ADOQryPatientInfo.open(db, QStringLiteral("SELECT * FROM PatientInfo WHERE jcbh = ?"),
                                  {QStringLiteral("none")});
        QVERIFY(!dm.ADOQryPatientImgFlag.isOpen());
    }

    void blankDatabase()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        const QString path = folder.file(QStringLiteral("DATA/DATA.qvd"));
        // No table name appears in the raw bytes, so the file is not readable without the key.
        QVERIFY(!readAll(path).contains("SysParam"));
        sql::Database db;
        db.open(path, DBPasswordBytes());
        QCOMPARE(db.userVersion(), SchemaVersion);
        const auto admin = db.select(QStringLiteral("SELECT * FROM UserInfo"));
        QCOMPARE(admin.size(), 1);
        QCOMPARE(admin.value(0, QStringLiteral("UserName")).toString(), QStringLiteral("admin"));
        // The seeded admin's PWD differs from the user name, so it is not stored as that plain
        // word.
        QVERIFY(admin.value(0, QStringLiteral("PWD")).toString() != QStringLiteral("admin"));
        QCOMPARE(admin.value(0, QStringLiteral("IsManager")).toString(), QStringLiteral("1"));
        QCOMPARE(admin.value(0, QStringLiteral("F35")).toString(), QStringLiteral("1"));
        QCOMPARE(admin.value(0, QStringLiteral("B1")).toString(), QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM ColorSet WHERE SetName = '默认'"))
                     .toInt(),
                 1);
        // The short insert of a new examination relies on the column defaults.
        db.execute(QStringLiteral(
                       "INSERT INTO PatientInfo (jcbh, picdir, VideoDir, ZT1) VALUES (?,?,?,?)"),
                   {QStringLiteral("20261212-000001"), QStringLiteral("/p"), QStringLiteral("/v"),
                    QStringLiteral("1")});
        const auto row = db.select(QStringLiteral("SELECT * FROM PatientInfo"));
        QCOMPARE(row.value(0, QStringLiteral("jcf")).toString(), QStringLiteral("未检"));
        QCOMPARE(row.value(0, QStringLiteral("nldw")).toString(), QStringLiteral("岁"));
        QCOMPARE(row.value(0, QStringLiteral("ChuZhen")).toString(), QStringLiteral("初诊"));
        // jcsj defaults to today's date in ISO form, so this check depends on the clock not
        // passing midnight between the insert and the compare.
        QCOMPARE(row.value(0, QStringLiteral("jcsj")).toString(),
                 QDate::currentDate().toString(Qt::ISODate));
        QVERIFY(row.value(0, QStringLiteral("LastYueJing")).isNull());
        // A 16-character jcbh is rejected with SqlError, while the 15-character one inserted above
        // was accepted.
        QVERIFY_THROWS_EXCEPTION(
            sql::SqlError, db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh) VALUES (?)"),
                                      {QStringLiteral("1234567890123456")}));
        // An existing file is never overwritten.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, CreateBlankDatabase(path));
    }
};

QTEST_MAIN(TestStartupDataModule)
#include "tst_startup_datamodule.moc"
