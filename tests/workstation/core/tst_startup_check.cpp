/*
 * Tests the startup checks that run before the database is opened: CheckDatabaseFile for a missing
 * database file and RestoreDamagedDatabase for one that is damaged. Each test builds its files
 * under a TestAppFolder. It queues answers on the fake message service from ScopedServices, which
 * also records every message shown. The tests then check three things: the return value, the exact
 * messages and their kinds, and the bytes left in the database, the automatic copy and any aside
 * file. Journals beside the database and the key of a restored file are covered as well.
 */
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/UDMMain.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The declaration lets testing::Damage be used as a QTest data column and in QFETCH.
Q_DECLARE_METATYPE(testing::Damage)

namespace {

// Expected full text of the question asked when the database is missing and a copy exists. The \r
// separators are compared exactly, since the tests compare the whole string.
const QString RestoreQuestion =
    QStringLiteral("因系统数据库文件丢失，系统无法正确启动。\r\r系统发现有一份自动备份的数据库文件"
                   "，您想用这一文件恢复系统吗？"
                   "\r\r是 - 使用自动备份文件恢复；否，取消 - 不恢复。");

// The damaged-file question is this head, then the path where the damaged file will be kept, then
// the tail; the tests recover that path by cutting both ends off.
const QString DamagedQuestionHead = QStringLiteral(
    "因系统数据库文件已损坏或无法打开，系统无法正确启动。\r\r系统发现有一份自动备份的数据库文件"
    "，您想用这一文件恢复系统吗？\r\r损坏的数据库文件不会被删除，将保留为：\r");
const QString DamagedQuestionTail = QStringLiteral("\r\r是 - 使用自动备份文件恢复；否，取消 - 不恢复。");

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of failing the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly creates the file or truncates an existing one; the bytes need not be a real database
// for CheckDatabaseFile.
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
    // A row lists which files exist, the answer to queue (0 means none), the expected return,
    // whether the database must end up holding the copy's bytes, and which message is expected.
    // For example "copy, no": there is no database but there is a copy, No is answered, the call
    // returns false and one question is shown.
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
        // Rows with 0 queue nothing, because no question is expected for them.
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
        // The restored file must carry the copy's bytes. Without a database and without a restore,
        // no file may be created. A present database must keep its own contents.
        if (restored) {
            QCOMPARE(readAll(db), QByteArray("copy bytes"));
            QVERIFY(QFile::exists(copy)); // the copy stays where it is
        } else if (!dbPresent) {
            QVERIFY(!QFile::exists(db));
        } else {
            QCOMPARE(readAll(db), QByteArray("live"));
        }
    }

    // A plain file named "blocked" stops the folder for blocked/DATA.qvd from being made, so a Yes
    // cannot place the copy. Two messages are expected: the question, then the failure message at
    // index 1.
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

    // Each of the four kinds of damage is crossed with Yes and No, giving eight rows named, for
    // example, "truncated, yes".
    void damagedDatabaseIsReportedAndTheCopyOffered_data()
    {
        QTest::addColumn<testing::Damage>("damage");
        QTest::addColumn<int>("answer");
        const QList<QPair<const char *, testing::Damage>> damages = {
            {"truncated", testing::Damage::Truncated},
            {"flipped byte in the last page", testing::Damage::FlippedByteInLastPage},
            {"random bytes", testing::Damage::RandomBytes},
            {"wrong key", testing::Damage::WrongKey}};
        // The structured binding splits each pair into the row-name prefix and the damage value.
        for (const auto &[name, damage] : damages) {
            QTest::addRow("%s, yes", name) << damage << int(ui::Yes);
            QTest::addRow("%s, no", name) << damage << int(ui::No);
        }
    }
    void damagedDatabaseIsReportedAndTheCopyOffered()
    {
        QFETCH(testing::Damage, damage);
        QFETCH(int, answer);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        testing::WriteDamagedDatabase(db, damage);
        testing::WriteFilledDatabase(copy);
        const QByteArray damagedBytes = readAll(db);
        const QByteArray copyBytes = readAll(copy);
        // This guard makes sure each damage kind is actually caught by integrityProblem, so a row
        // cannot pass without testing anything.
        QVERIFY2(!sql::integrityProblem(db, DBPasswordBytes()).isEmpty(), "the damage went unnoticed");
        QVERIFY(sql::integrityProblem(copy, DBPasswordBytes()).isEmpty());
        services.messages.answers.enqueue(answer);

        QCOMPARE(RestoreDamagedDatabase(db, copy), answer == ui::Yes);

        QCOMPARE(services.messages.shown.size(), 1);
        const auto &asked = services.messages.shown[0];
        QVERIFY(asked.kind == ui::MessageKind::Question);
        QCOMPARE(asked.caption, QStringLiteral("Corvalen工作站确认信息"));
        QVERIFY2(asked.text.startsWith(DamagedQuestionHead) && asked.text.endsWith(DamagedQuestionTail),
                 qPrintable(asked.text));
        // mid drops the head and chopped drops the tail, leaving only the aside path that was
        // named in the question.
        const QString aside = asked.text.mid(DamagedQuestionHead.size()).chopped(DamagedQuestionTail.size());
        // The damaged file is kept in the same folder as the database.
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(db).absolutePath());
        QCOMPARE(readAll(copy), copyBytes);
        if (answer == ui::Yes) {
            // The damaged file is kept, byte for byte, where the question said.
            QCOMPARE(readAll(aside), damagedBytes);
            QCOMPARE(readAll(db), copyBytes);
        } else {
            QCOMPARE(readAll(db), damagedBytes);
            QVERIFY(!QFile::exists(aside));
        }
        // A Yes leaves three files (database, copy and aside file); a No leaves only the database
        // and the copy.
        QCOMPARE(QDir(folder.file(QStringLiteral("DATA"))).entryList(QDir::Files).size(),
                 answer == ui::Yes ? 3 : 2);
    }

    void damagedDatabaseWithoutUsableCopyEnds_data()
    {
        QTest::addColumn<bool>("copyPresent");
        QTest::newRow("no copy") << false;
        QTest::newRow("copy damaged too") << true;
    }
    // A damaged database with no usable copy ends with one error and no question. The text names
    // the database and then either the unusable copy or the absence of a copy. Both files stay
    // byte for byte as they were, and a missing copy reads as empty before and after.
    void damagedDatabaseWithoutUsableCopyEnds()
    {
        QFETCH(bool, copyPresent);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        testing::WriteDamagedDatabase(db, testing::Damage::FlippedByteInLastPage);
        if (copyPresent)
            testing::WriteDamagedDatabase(copy, testing::Damage::Truncated);
        const QByteArray damagedBytes = readAll(db);
        const QByteArray copyBytes = readAll(copy);

        QVERIFY(!RestoreDamagedDatabase(db, copy));

        QCOMPARE(services.messages.shown.size(), 1);
        QVERIFY(services.messages.shown[0].kind == ui::MessageKind::Error);
        QCOMPARE(services.messages.shown[0].text,
                 QStringLiteral("错误，系统数据库文件已损坏或无法打开：\r\r") + db +
                     (copyPresent ? QStringLiteral("\r\r自动备份的数据库文件也无法使用：\r\r") + copy
                                  : QStringLiteral("\r\r系统中没有自动备份的数据库文件。")) +
                     QStringLiteral("\r\r系统无法正常启动！"));
        QCOMPARE(readAll(db), damagedBytes);
        QCOMPARE(readAll(copy), copyBytes);
    }

    void aLeftoverJournalGoesAsideWithItsDatabase()
    {
        // Rolled into the restored copy, the damaged file's journal would spoil the copy too.
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        testing::WriteDamagedDatabase(db, testing::Damage::Truncated);
        testing::WriteFilledDatabase(copy);
        // The stray journal's name is the database path plus "-journal".
        writeFile(db + QStringLiteral("-journal"), "journal of the damaged file");
        services.messages.answers.enqueue(ui::Yes);
        QVERIFY(RestoreDamagedDatabase(db, copy));
        // The journal must move with the damaged file to aside + "-journal" and not stay beside
        // the restored database.
        QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
        const QString aside = services.messages.shown[0].text.mid(DamagedQuestionHead.size())
                                  .chopped(DamagedQuestionTail.size());
        QCOMPARE(readAll(aside + QStringLiteral("-journal")), QByteArray("journal of the damaged file"));
        // The restored database must pass the integrity check, so no journal was rolled into it.
        QVERIFY(sql::integrityProblem(db, DBPasswordBytes()).isEmpty());
    }

    // With no database but a leftover journal, only the plain restore question is asked. After the
    // restore the journal is gone and the restored file passes the integrity check.
    void aJournalLeftByAMissingDatabaseDoesNotReachTheCopy()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        const QString db = folder.file(QStringLiteral("DATA/DATA.qvd"));
        const QString copy = folder.file(QStringLiteral("DATA/DBAutoBak.Bak"));
        QDir().mkpath(folder.file(QStringLiteral("DATA")));
        testing::WriteFilledDatabase(copy);
        writeFile(db + QStringLiteral("-journal"), "journal of the lost file");
        services.messages.answers.enqueue(ui::Yes);
        QVERIFY(CheckDatabaseFile(db, copy));
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown[0].text, RestoreQuestion);
        QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
        QVERIFY(sql::integrityProblem(db, DBPasswordBytes()).isEmpty());
    }

    // The copy is a real blank database, so this test checks that the restored file opens with
    // DBPasswordBytes and still has the PatientInfo table.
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
