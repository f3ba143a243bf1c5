#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/UDMMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString RestoreQuestion =
    QStringLiteral("因系统数据库文件丢失，系统无法正确启动。\r\r系统发现有一份自动备份的数据库文件"
                   "，您想用这一文件恢复系统吗？"
                   "\r\r是 - 使用自动备份文件恢复；否，取消 - 不恢复。");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestStartupCheck : public QObject
{
    Q_OBJECT

private slots:
    void checkDatabaseFile_data()
    {
        QTest::addColumn<bool>("dbPresent");
        QTest::addColumn<bool>("copyPresent");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("message"); // "question", "missing" or ""

        QTest::newRow("database present") << true << true << 0 << true << false << QString();
        QTest::newRow("database only") << true << false << 0 << true << false << QString();
        QTest::newRow("copy, yes")
            << false << true << int(ui::Yes) << true << true << QStringLiteral("question");
        QTest::newRow("copy, no") << false << true << int(ui::No) << false << false
                                  << QStringLiteral("question");
        QTest::newRow("copy, cancel")
            << false << true << int(ui::Cancel) << false << false << QStringLiteral("question");
        QTest::newRow("neither") << false << false << 0 << false << false
                                 << QStringLiteral("missing");
    }
    void checkDatabaseFile()
    {
        QFETCH(bool, dbPresent);
        QFETCH(bool, copyPresent);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, restored);
        QFETCH(QString, message);

        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        if (dbPresent)
            writeFile(db, "live");
        if (copyPresent)
            writeFile(copy, "copy bytes");
        if (answer)
            services.messages.answers.enqueue(answer);

        QCOMPARE(CheckDatabaseFile(db, copy), result);

        const auto &shown = services.messages.shown;
        if (message.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else if (message == QLatin1String("question")) {
            QCOMPARE(shown.size(), 1);
            QVERIFY(shown[0].kind == ui::MessageKind::Question);
            QCOMPARE(shown[0].caption, QStringLiteral("Corvalen工作站确认信息"));
            QCOMPARE(shown[0].text, RestoreQuestion);
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY(shown[0].kind == ui::MessageKind::Error);
            QCOMPARE(shown[0].caption, QStringLiteral("错误提示"));
            QCOMPARE(shown[0].text, QStringLiteral("错误，无法找到系统数据库文件：\r\r") + db +
                                        QStringLiteral("\r\r系统无法正常启动！"));
        }
        if (restored) {
            QCOMPARE(readAll(db), QByteArray("copy bytes"));
            QVERIFY(QFile::exists(copy)); // the copy stays where it is
        } else if (!dbPresent) {
            QVERIFY(!QFile::exists(db));
        } else {
            QCOMPARE(readAll(db), QByteArray("live"));
        }
    }

    void failedRestoreLeavesNoDatabase()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        writeFile(copy, "copy");
        // The database path lies in a folder that cannot be made: a file stands in its way.
        writeFile(folder.file(QStringLiteral("blocked")), "x");
        const QString db = folder.file(QStringLiteral("blocked/DATA.qvd"));
        services.messages.answers.enqueue(ui::Yes);
        QVERIFY(!CheckDatabaseFile(db, copy));
        QCOMPARE(services.messages.shown.size(), 2);
        QCOMPARE(services.messages.shown[1].text, QStringLiteral("系统数据库恢复失败！"));
        QVERIFY(!QFile::exists(db));
    }

    void restoredDatabaseOpensWithTheKey()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        CreateBlankDatabase(copy);
        services.messages.answers.enqueue(ui::Yes);
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        QVERIFY(CheckDatabaseFile(db, copy));
        sql::Database opened;
        opened.open(db, DBPasswordBytes());
        QVERIFY(opened.tableExists(QStringLiteral("PatientInfo")));
    }
};

QTEST_MAIN(TestStartupCheck)
#include "tst_startup_check.moc"
