/*
 * Checks the dictionary loaders against an OtherParam table that is built fresh before each test
 * function and closed after it. The rows carry padded values, an escaped quote and mixed IsDefault
 * markers, so the tests can pin down trimming, entry order, description matching and the choice of
 * defaults.
 */
#include "common/Dictionaries.h"
#include "platform/sql/Database.h"

#include <QTest>

class TestDictLoaders : public QObject
{
    Q_OBJECT

private:
    sql::Database db;

private slots:
    void init()
    {
        // Each open of ":memory:" gives a new empty database, so the rows inserted by one test
        // never reach the next.
        db.open(QStringLiteral(":memory:"), {}, sql::Database::Mode::ReadWriteCreate);
        // Exactly two rows have IsDefault '1'; '0' and '' are not defaults.
        db.execScript(QStringLiteral(
            "CREATE TABLE OtherParam (sID INTEGER PRIMARY KEY AUTOINCREMENT, ParamName, ParamValue,"
            " ParamDesc, IsDefault, SortNo);"
            "INSERT INTO OtherParam (ParamName, ParamValue, ParamDesc, IsDefault, SortNo) VALUES"
            " ('申请医师', ' 王医生 ', '外科', '0', 2),"
            " ('申请医师', '李医生', '内科', '1', 1),"
            " ('申请医师', '赵医生', '外科二', '', 3),"
            " ('科别', '外科', '', '', 1),"
            " ('科别', ' 内科 ', '', '1', 2),"
            " ('科别', 'O''Neil科', '', '', 3);"));
    }
    void cleanup() { db.close(); }

    void itemsAreTrimmedInEntryOrder()
    {
        // The expected order is insertion order (sID); ordering by SortNo would put 李医生 first.
        QCOMPARE(LoadDictItems(db, QStringLiteral("申请医师")),
                 QStringList({QStringLiteral("王医生"), QStringLiteral("李医生"), QStringLiteral("赵医生")}));
        // The doubled quote in the SQL literal stores a single quote.
        QCOMPARE(LoadDictItems(db, QStringLiteral("科别")).last(), QStringLiteral("O'Neil科"));
        QVERIFY(LoadDictItems(db, QStringLiteral("none")).isEmpty());
    }

    void byDescription_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {QStringLiteral("王医生"), QStringLiteral("李医生"), QStringLiteral("赵医生")};
        // A blank or empty description does not filter at all.
        QTest::newRow("blank gives all") << QStringLiteral("  ") << all;
        QTest::newRow("empty gives all") << QString() << all;
        QTest::newRow("exact") << QStringLiteral("内科") << QStringList({QStringLiteral("李医生")});
        // '%' keeps its LIKE meaning, so it matches both 外科 and 外科二.
        QTest::newRow("wildcard stays wildcard") << QStringLiteral("外科%")
                                                 << QStringList({QStringLiteral("王医生"), QStringLiteral("赵医生")});
        // The whole string is taken as a description that no row has, so the quote never alters
        // the query.
        QTest::newRow("quote is data") << QStringLiteral("x' OR '1'='1") << QStringList();
    }
    void byDescription()
    {
        QFETCH(QString, desc);
        QFETCH(QStringList, expected);
        QCOMPARE(LoadDictItemsByDesc(db, QStringLiteral("申请医师"), desc), expected);
    }

    void defaultsAreTrimmedToMatchThePickLists()
    {
        const QStringList defaults = LoadDictDefaultValues(db);
        QCOMPARE(defaults.size(), 2);
        // The stored ' 内科 ' comes back trimmed, so it is found in the trimmed pick list on the
        // next line.
        QCOMPARE(DictDefaultValue(defaults, QStringLiteral("科别")), QStringLiteral("内科"));
        QVERIFY(LoadDictItems(db, QStringLiteral("科别")).contains(DictDefaultValue(defaults, QStringLiteral("科别"))));
        QCOMPARE(DictDefaultValue(defaults, QStringLiteral("诊别")), QString());
        // Lookup is by whole name: '科' is not matched as a prefix of '科别'.
        QCOMPARE(DictDefaultValue(defaults, QStringLiteral("科")), QString());
    }
};

QTEST_GUILESS_MAIN(TestDictLoaders)
#include "tst_dict_loaders.moc"
