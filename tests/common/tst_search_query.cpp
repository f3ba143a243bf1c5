// The search's criteria as rows found, and the period buttons' dates.
#include "common/SearchQuery.h"
#include "common/SearchResultModel.h"
#include "tests/support/BlankDbFixture.h"

#include <QTest>

using testing::BlankDbFixture;

// Registers SearchCriteria with the meta-type system so it can be a QTest data column and be read
// with QFETCH.
Q_DECLARE_METATYPE(SearchCriteria)

class TestSearchQuery : public QObject
{
    Q_OBJECT

    // Four rows: three examinations (one with a NULL state) and a booking that shares A's name.
    void addRows(sql::Database &db)
    {
        // The fourth row has ZT1 '0' and shares A's name, sex, age and department, so only its
        // state keeps it out of results. B has a NULL ZT1 and is still found. B's department is a
        // longer value that starts with A's, and C has NULL fee and text columns.
        const QString insert = QStringLiteral(
            "INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, xb, nl, nldw, sqks, sqys, jcys, fb, "
            "cssjTxt, csyjTxt, lxdz, blzd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        db.execute(insert, {"20240301-000001", "1", "2024-03-01", "王秀英", "女", 30, "岁", "乳腺外科",
                            "赵医生", "孙医生,李医生", "自费", "未见明显异常", "乳腺增生", "北京路1号",
                            QVariant()});
        db.execute(insert, {"20240305-000001", QVariant(), "2024-03-05", "李小燕", "男", 45, "岁",
                            "乳腺外科二病区", "钱医生", "孙医生", "医保", "", "", "", "纤维瘤"});
        db.execute(insert, {"20240310-000001", "1", "2024-03-10", "王丽", "其他", 6, "月", "妇科",
                            "钱医生", "赵医生", QVariant(), QVariant(), QVariant(), QVariant(),
                            QVariant()});
        db.execute(insert, {"20240311-000001", "0", "2024-03-11", "王秀英", "女", 30, "岁", "乳腺外科",
                            "赵医生", "孙医生", "自费", "", "", "", ""});
    }

    // Runs the statement through SearchResultModel as the grid would and returns each row's jcbh
    // in the model's order, so row order is part of every comparison.
    QStringList found(sql::Database &db, const SearchStatement &statement)
    {
        SearchResultModel model;
        model.setDatabase(&db);
        model.open(statement);
        QStringList numbers;
        for (int row = 0; row < model.size(); ++row)
            numbers << model.gridValue(row, QStringLiteral("jcbh")).toString();
        return numbers;
    }

private slots:
    void criteriaFindRows_data()
    {
        QTest::addColumn<SearchCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        const QString a = QStringLiteral("20240301-000001"), b = QStringLiteral("20240305-000001"),
                      c = QStringLiteral("20240310-000001");
        // Both dates start at ZeroDate so the date filter stays off unless a case sets both; set
        // then fills in only the fields that case is about.
        auto with = [](auto set) {
            SearchCriteria s;
            s.startDate = SearchQuery::ZeroDate();
            s.endDate = SearchQuery::ZeroDate();
            set(s);
            return s;
        };
        QTest::newRow("nothing: every examination, newest first, never a booking")
            << with([](SearchCriteria &) {}) << QStringList{c, b, a};
        // The spaces around the number are trimmed, and the name, which alone would also match A
        // and C, is ignored.
        QTest::newRow("exam number overrides every other criterion")
            << with([](SearchCriteria &s) { s.jcbh = QStringLiteral(" 20240305-000001 "); s.xm = QStringLiteral("王"); })
            << QStringList{b};
        // The underscore is passed on as a single-character wildcard, so it matches both the 0301
        // and 0305 numbers.
        QTest::newRow("exam number keeps a typed wildcard")
            << with([](SearchCriteria &s) { s.jcbh = QStringLiteral("2024030_-000001"); })
            << QStringList{b, a};
        QTest::newRow("name anywhere") << with([](SearchCriteria &s) { s.xm = QStringLiteral("秀"); })
                                       << QStringList{a};
        // A whole-value match does not find B's longer department; adding a typed % in the next
        // case does.
        QTest::newRow("department whole value")
            << with([](SearchCriteria &s) { s.sqks = QStringLiteral("乳腺外科"); }) << QStringList{a};
        QTest::newRow("department typed wildcard")
            << with([](SearchCriteria &s) { s.sqks = QStringLiteral("乳腺外科%"); }) << QStringList{b, a};
        // The requesting doctor must equal the whole stored value, so a part of it finds nothing.
        QTest::newRow("requesting doctor whole value")
            << with([](SearchCriteria &s) { s.sqys = QStringLiteral("钱"); }) << QStringList{};
        // The examining doctor matches on a part, so one name inside A's comma-separated list
        // finds A.
        QTest::newRow("examining doctor anywhere")
            << with([](SearchCriteria &s) { s.jcys = QStringLiteral("李医生"); }) << QStringList{a};
        // 1 March to 5 March finds A and B on those very days, but not C on the 10th.
        QTest::newRow("dates: both ends inclusive")
            << with([](SearchCriteria &s) {
                   s.startDate = QDate(2024, 3, 1);
                   s.endDate = QDate(2024, 3, 5);
               })
            << QStringList{b, a};
        // Only the end is set, and the start stays at ZeroDate, so no date filter applies at all.
        QTest::newRow("dates: one picker in 1899 applies none")
            << with([](SearchCriteria &s) { s.endDate = QDate(2024, 3, 1); }) << QStringList{c, b, a};
        QTest::newRow("sex other") << with([](SearchCriteria &s) { s.xb = QStringLiteral("其他"); })
                                   << QStringList{c};
        // 30 to 45 in the same unit finds A at 30 and B at 45; C is 6 in another unit.
        QTest::newRow("ages inclusive in their unit")
            << with([](SearchCriteria &s) {
                   s.byAge = true;
                   s.ageLow = QStringLiteral("30");
                   s.ageHigh = QStringLiteral("45");
                   s.ageUnit = QStringLiteral("岁");
               })
            << QStringList{b, a};
        // abc reads as 0 and the empty upper bound as 0, so only an age of 0 could match.
        QTest::newRow("ages not numbers read as 0 to 0")
            << with([](SearchCriteria &s) {
                   s.byAge = true;
                   s.ageLow = QStringLiteral("abc");
                   s.ageUnit = QStringLiteral("岁");
               })
            << QStringList{};
        QTest::newRow("ages unticked are ignored")
            << with([](SearchCriteria &s) { s.ageLow = s.ageHigh = QStringLiteral("6"); })
            << QStringList{c, b, a};
        // This fee value applies no fee filter, so C with its NULL fee is still found.
        QTest::newRow("fee all") << with([](SearchCriteria &s) { s.fb = QStringLiteral("全部"); })
                                 << QStringList{c, b, a};
        QTest::newRow("fee whole value") << with([](SearchCriteria &s) { s.fb = QStringLiteral("自费"); })
                                         << QStringList{a};
        QTest::newRow("findings and diagnosis anywhere")
            << with([](SearchCriteria &s) {
                   s.cssj = QStringLiteral("异常");
                   s.csyj = QStringLiteral("增生");
               })
            << QStringList{a};
        QTest::newRow("pathology and address anywhere")
            << with([](SearchCriteria &s) { s.blzd = QStringLiteral("纤维"); }) << QStringList{b};
        // The value is bound as data, so the quoted OR clause finds nothing instead of every row.
        QTest::newRow("a quote in a value is a value")
            << with([](SearchCriteria &s) { s.xm = QStringLiteral("O'Brien') OR ('1'='1"); })
            << QStringList{};
    }

    void criteriaFindRows()
    {
        QFETCH(SearchCriteria, criteria);
        QFETCH(QStringList, expected);
        // Each data row gets its own blank database, so no rows carry between cases.
        BlankDbFixture f;
        addRows(f.db);
        QCOMPARE(found(f.db, SearchQuery::FromCriteria(criteria)), expected);
    }

    // FromCriteria reports the ages it searched with: x1 reads as 0 and " 12 " is trimmed to 12.
    void agesAreGivenBackAsSearched()
    {
        SearchCriteria c;
        c.byAge = true;
        c.ageLow = QStringLiteral("x1");
        c.ageHigh = QStringLiteral(" 12 ");
        int low = -1, high = -1;
        SearchQuery::FromCriteria(c, &low, &high);
        QCOMPARE(low, 0);
        QCOMPARE(high, 12);
    }

    void periodStarts_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("start");
        // Periods 1, 2 and 3 are cast to SearchQuery::Period. Weeks start on Monday, so Wednesday
        // the 13th and Sunday the 17th both give the 11th, and Friday 1 March goes back to 26
        // February.
        QTest::newRow("day") << QDate(2024, 3, 13) << 1 << QDate(2024, 3, 13);
        QTest::newRow("week from a Wednesday") << QDate(2024, 3, 13) << 2 << QDate(2024, 3, 11);
        QTest::newRow("week on a Monday") << QDate(2024, 3, 11) << 2 << QDate(2024, 3, 11);
        QTest::newRow("week on a Sunday") << QDate(2024, 3, 17) << 2 << QDate(2024, 3, 11);
        QTest::newRow("week across a month") << QDate(2024, 3, 1) << 2 << QDate(2024, 2, 26);
        QTest::newRow("month") << QDate(2024, 3, 13) << 3 << QDate(2024, 3, 1);
        QTest::newRow("month on its first day") << QDate(2024, 3, 1) << 3 << QDate(2024, 3, 1);
    }

    void periodStarts()
    {
        QFETCH(QDate, today);
        QFETCH(int, period);
        QFETCH(QDate, start);
        QCOMPARE(SearchQuery::PeriodStart(SearchQuery::Period(period), today), start);
    }

    void periodEndsToday()
    {
        BlankDbFixture f;
        addRows(f.db);
        // Today is the 10th: the examination of the 11th (a booking aside) lies after the period.
        f.db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj) VALUES (?, '1', ?)"),
                     {QStringLiteral("20240311-000002"), QStringLiteral("2024-03-11")});
        // 10 March is a Sunday, so the week runs from Monday the 4th. That finds B (5th) and C
        // (10th) but not A (1st), and the new row of the 11th lies after the period.
        QCOMPARE(found(f.db, SearchQuery::ForPeriod(SearchQuery::Period::Week, QDate(2024, 3, 10))),
                 QStringList({QStringLiteral("20240310-000001"), QStringLiteral("20240305-000001")}));
        // Today on the 11th finds only the new examination; the booking on the same day has ZT1
        // '0'.
        QCOMPARE(found(f.db, SearchQuery::ForPeriod(SearchQuery::Period::Today, QDate(2024, 3, 11))),
                 QStringList{QStringLiteral("20240311-000002")});
    }

    // The grid reads its rows in blocks: rows beyond the first block show their own values, and a
    // row deleted after the search shows nothing rather than another row's values.
    void gridReadsRowsInBlocks()
    {
        BlankDbFixture f;
        // One transaction around the loop commits all the inserts at once.
        sql::Transaction tx(f.db);
        // Two full blocks plus 7, so the last row falls in a third block.
        const int n = SearchResultModel::BlockSize * 2 + 7;
        for (int i = 0; i < n; ++i)
            f.db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, xm) VALUES (?, '1', ?)"),
                         {QStringLiteral("20240101-%1").arg(i, 6, 10, QLatin1Char('0')),
                          QStringLiteral("患者%1").arg(i)});
        tx.commit();
        SearchResultModel model;
        model.setDatabase(&f.db);
        model.open(SearchQuery::AllExaminations());
        QCOMPARE(model.size(), n);
        // The row is deleted after the model has counted its rows, so size stays n while this
        // row's data is gone.
        f.db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE xm = ?"), {QStringLiteral("患者5")});
        // Rows come back in the reverse of insertion order, so row r holds patient n-1-r. Checking
        // the first row of block 0, the first row of block 1 and the last row shows each block
        // fetches its own rows.
        for (int row : {0, SearchResultModel::BlockSize, n - 1})
            QCOMPARE(model.gridValue(row, QStringLiteral("xm")).toString(),
                     QStringLiteral("患者%1").arg(n - 1 - row));
        // Row n-6 held patient 5 (n-1-(n-6) = 5), which was deleted above, so it reads as null.
        QVERIFY(model.gridValue(n - 6, QStringLiteral("xm")).isNull());
        // The four reads touch blocks 0, 1 and 2 only, so no more than those three may be cached.
        QVERIFY(model.cachedBlocks() <= 3);
    }
};

QTEST_MAIN(TestSearchQuery)
#include "tst_search_query.moc"
