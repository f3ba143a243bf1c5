/*
 * Checks the small persistence and helper functions: the SysParam key/value store over a blank
 * database, the Setting.ini helpers with plain and scrambled values, the byte scramble, the
 * integer and float text checks, and the captions of the message helpers. Each database or ini
 * test makes its own TestAppFolder, so no state carries from one test to the next. The message
 * test uses ScopedServices, whose fake records every message shown and answers questions from a
 * queue.
 */
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/SysParam.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"

#include <QFile>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // read gives an empty string for an empty key, for a missing key and for a key whose stored
    // value is empty.
    void readGivesEmptyForMissingKeys()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        sql::Database db;
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        SysParamStore store(&db);
        QVERIFY(store.write(QStringLiteral("EmptyKey"), QString(), QStringLiteral("d")));
        QCOMPARE(store.read(QString()), QString());
        QCOMPARE(store.read(QStringLiteral("NoSuchKey")), QString());
        QCOMPARE(store.read(QStringLiteral("EmptyKey")), QString());
        // Keys match exactly, not by prefix or case.
        QVERIFY(store.write(QStringLiteral("Key"), QStringLiteral("v")));
        QCOMPARE(store.read(QStringLiteral("Ke")), QString());
        QCOMPARE(store.read(QStringLiteral("key")), QString());
    }

    void writeAppendsThenUpdatesOnlyTheValue()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        sql::Database db;
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        SysParamStore store(&db);
        // Reads the raw row so that the test can count duplicates and see the description apart
        // from the value.
        const auto rows = [&] {
            return db.select(QStringLiteral("SELECT ParamValue, ParamDesc FROM SysParam WHERE ParamName = ?"),
                             {QStringLiteral("新键")});
        };
        QVERIFY(store.write(QStringLiteral("新键"), QStringLiteral("第一"), QStringLiteral("说明一")));
        auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.value(0, QStringLiteral("ParamDesc")).toString(), QStringLiteral("说明一"));

        // The second write keeps one row and changes only the value. The apostrophe survives, and
        // the first description stays.
        QVERIFY(store.write(QStringLiteral("新键"), QStringLiteral("it's 第二"), QStringLiteral("说明二")));
        r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.value(0, QStringLiteral("ParamValue")).toString(), QStringLiteral("it's 第二"));
        QCOMPARE(r.value(0, QStringLiteral("ParamDesc")).toString(), QStringLiteral("说明一"));
        QCOMPARE(store.read(QStringLiteral("新键")), QStringLiteral("it's 第二"));
    }

    void closedStoreReadsEmptyAndRefusesWrites()
    {
        // A store made with no database is not open. It reads empty and refuses to write.
        SysParamStore store;
        QVERIFY(!store.isOpen());
        QCOMPARE(store.read(QStringLiteral("DJStyle")), QString());
        QVERIFY(!store.write(QStringLiteral("DJStyle"), QStringLiteral("1")));
        sql::Database closed;
        // Even after open, a Database that was never opened still refuses writes, and so does an
        // empty key.
        store.open(&closed);
        QVERIFY(!store.write(QStringLiteral("DJStyle"), QStringLiteral("1")));
        QVERIFY(!store.write(QString(), QStringLiteral("1")));
    }

    void settingIni()
    {
        // The ini lives in the test folder and is written under a [settings] section.
        testing::TestAppFolder folder;
        QCOMPARE(ReadSettingIni(QStringLiteral("SQLVer")), QString());
        WriteSettingIni(QStringLiteral("SQLVer"), QStringLiteral("2005"));
        WriteSettingIni(QStringLiteral("OKCardMatchSize"), QStringLiteral("1"));
        QCOMPARE(ReadSettingIni(QStringLiteral("SQLVer")), QStringLiteral("2005"));
        QFile f(folder.file(QStringLiteral("Setting.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("[settings]"));
    }

    void scrambledIniValuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("sa");
        QTest::newRow("symbols") << QStringLiteral("p@ss=word;#[x]\\\"'");
        QTest::newRow("cjk") << QStringLiteral("数据库服务器01");
        QTest::newRow("ten and more") << QStringLiteral("0123456789abcdefghij");
    }
    void scrambledIniValuesReadBackExactly()
    {
        QFETCH(QString, value);
        testing::TestAppFolder folder;
        WriteScrambledSettingIni(QStringLiteral("OemDBPassword"), value);
        QCOMPARE(ReadScrambledSettingIni(QStringLiteral("OemDBPassword")), value);
        // A non-empty value is stored scrambled, so the plain read differs from what was written.
        if (!value.isEmpty())
            QVERIFY(ReadSettingIni(QStringLiteral("OemDBPassword")) != value);
    }

    void scrambleIsItsOwnInverse()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // Scrambling twice gives back every byte value 0 to 255, and empty input stays empty.
        QCOMPARE(ScrambleText(ScrambleText(all)), all);
        QCOMPARE(ScrambleText(QByteArray()), QByteArray());
        // Positions 1, 11, 21 share one digit and 10, 20 another; only the low four bits change.
        const QByteArray zeros(21, '\0');
        // Scrambling zero bytes exposes what is mixed in at each position, so positions can be
        // compared directly.
        const QByteArray s = ScrambleText(zeros);
        QCOMPARE(s.at(0), s.at(10));
        QCOMPARE(s.at(0), s.at(20));
        QCOMPARE(s.at(9), s.at(19));
        for (char c : s)
            QVERIFY((static_cast<unsigned char>(c) & 0xF0) == 0);
    }

    void numberTests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isInt");
        QTest::addColumn<bool>("isFloat");
        // Blanks around the number are accepted by both checks.
        QTest::newRow("blanks around") << QStringLiteral(" 12 ") << true << true;
        QTest::newRow("decimal") << QStringLiteral("12.5") << false << true;
        QTest::newRow("empty") << QString() << false << false;
        // Too large for a 32-bit integer, but still a valid float.
        QTest::newRow("too big for 32 bits") << QStringLiteral("2147483648") << false << true;
        QTest::newRow("negative") << QStringLiteral("-5") << true << true;
        // Neither a decimal comma nor digit grouping is accepted.
        QTest::newRow("comma") << QStringLiteral("1,5") << false << false;
        QTest::newRow("digit grouping") << QStringLiteral("1,000") << false << false;
        QTest::newRow("letters") << QStringLiteral("12a") << false << false;
        // "inf" is refused as a float.
        QTest::newRow("not finite") << QStringLiteral("inf") << false << false;
    }
    void numberTests()
    {
        QFETCH(QString, text);
        QFETCH(bool, isInt);
        QFETCH(bool, isFloat);
        QCOMPARE(IsIntegerText(text), isInt);
        QCOMPARE(IsFloatText(text), isFloat);
    }

    void messageHelpersUseTheirCaptions()
    {
        testing::ScopedServices services;
        // One Yes is queued. The second question finds the queue empty and gets Cancel.
        services.messages.answers.enqueue(ui::Yes);
        ShowInfo(QStringLiteral("a\rb"));
        ShowError(QStringLiteral("c"));
        QCOMPARE(AskYesNoCancel(QStringLiteral("q"), QStringLiteral("标题")), int(ui::Yes));
        QCOMPARE(AskYesNoCancel(QStringLiteral("q2"), QStringLiteral("标题")), int(ui::Cancel));
        const auto &shown = services.messages.shown;
        QCOMPARE(shown.size(), 4);
        // Info and error messages get fixed captions of their own. AskYesNoCancel uses the caption
        // it is given.
        QCOMPARE(shown[0].caption, QStringLiteral("提示信息"));
        QCOMPARE(shown[0].text, QStringLiteral("a\rb"));
        QCOMPARE(shown[1].caption, QStringLiteral("错误提示"));
        QVERIFY(shown[1].kind == ui::MessageKind::Error);
        QCOMPARE(shown[2].caption, QStringLiteral("标题"));
        // For display, each CR becomes an LF.
        QCOMPARE(ui::QtMessageService::displayText(QStringLiteral("a\r\rb")), QStringLiteral("a\n\nb"));
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
