// Searches on the findings and diagnosis texts answered from the texts held in memory: the same
// rows as the database's LIKE gives, before and after the texts change on any path.
#include "common/DbConstants.h"
#include "common/ReportTextIndex.h"
#include "common/SearchQuery.h"
#include "common/SearchResultModel.h"
#include "tests/support/BlankDbFixture.h"

#include <QTest>

using testing::BlankDbFixture;

// Registered so that the data table can carry a whole SearchCriteria per row.
Q_DECLARE_METATYPE(SearchCriteria)

namespace {

// Examination numbers by their last digit; newest first, as the grid lists them.
QString exam(int n)
{
    // Gives fixed-width numbers only for n from 0 to 9. exam(12) would be "20240301-0000012".
    return QStringLiteral("20240301-00000%1").arg(n);
}

QStringList exams(std::initializer_list<int> ns)
{
    QStringList list;
    for (int n : ns)
        list << exam(n);
    return list;
}

struct Fixture : BlankDbFixture
{
    Fixture()
    {
        // An invalid QVariant is stored as SQL NULL, which the rows below keep apart from empty
        // text: exam 3 has NULL findings, exam 4 empty findings.
        const QVariant null;
        // sID, name, findings, diagnosis. Row 7 is a booking, never listed.
        add(1, QStringLiteral("王秀英"), QStringLiteral("Left BREAST Normal äb"), QStringLiteral("增生 50%"));
        add(2, QStringLiteral("李小燕"), QStringLiteral("left breast: nodule_2"), null);
        add(3, QStringLiteral("王丽"), null, QStringLiteral(""));
        add(4, QStringLiteral("张敏"), QStringLiteral(""), QStringLiteral("增生"));
        add(5, QStringLiteral("王静"), QStringLiteral("血管走行规则，未见异常热区"), QStringLiteral("乳腺增生"));
        add(6, QStringLiteral("刘海燕"), QStringLiteral("nodule-2 a𠀀b"), QStringLiteral("5000"));
        // State "0" keeps this row out of every result, although its texts match several searches.
        add(7, QStringLiteral("王秀英"), QStringLiteral("Left BREAST"), QStringLiteral("增生"), "0");
    }

    void add(int n, const QString &name, const QVariant &findings, const QVariant &diagnosis,
             const char *state = "1")
    {
        db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, xm, cssjTxt, csyjTxt) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {exam(n), QString::fromLatin1(state), name, findings, diagnosis});
    }

    // Opens the statement once. With a null index the model queries the database; with an index it
    // may answer the text conditions from memory. Whether it did is kept in fromMemory, and the
    // exam numbers are returned in grid order.
    QStringList found(const SearchStatement &statement, ReportTextIndex *index)
    {
        SearchResultModel model;
        model.setDatabase(&db);
        model.setReportTextIndex(index);
        model.open(statement);
        fromMemory = model.textsFromMemory();
        QStringList numbers;
        for (int row = 0; row < model.size(); ++row)
            numbers << model.gridValue(row, QStringLiteral("jcbh")).toString();
        return numbers;
    }

    // The rows from the database and from memory, which must agree.
    QStringList foundBothWays(const SearchCriteria &criteria, ReportTextIndex &index)
    {
        const SearchStatement statement = SearchQuery::FromCriteria(criteria);
        const QStringList fromDatabase = found(statement, nullptr);
        const QStringList fromIndex = found(statement, &index);
        if (fromIndex != fromDatabase)
            return {QStringLiteral("memory and database differ: %1 / %2")
                        .arg(fromIndex.join(QLatin1Char(' ')), fromDatabase.join(QLatin1Char(' ')))};
        return fromIndex;
    }

    bool fromMemory = false;
};

// prepare starts the read, then refresh is polled for up to 10000 ms until it reports that the
// texts are held.
bool waitUntilHeld(ReportTextIndex &index)
{
    index.prepare();
    return QTest::qWaitFor([&index] { return index.refresh(); }, 10000);
}

SearchCriteria texts(const QString &findings, const QString &diagnosis = {})
{
    SearchCriteria c;
    c.cssj = findings;
    c.csyj = diagnosis;
    return c;
}

} // namespace

class TestSearchTexts : public QObject
{
    Q_OBJECT
private slots:
    void memoryMatchesDatabase_data()
    {
        QTest::addColumn<SearchCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        // Rows 1 and 2 match regardless of ASCII case. Row 7 matches too but is a booking.
        QTest::newRow("ASCII letters in either case") << texts(QStringLiteral("BReast")) << exams({2, 1});
        // Row 1 has "BREAST N" followed by "o", so the trailing space must be trimmed and the
        // inner one kept. Row 2 has a colon after "breast".
        QTest::newRow("the whole typed text, spaces inside")
            << texts(QStringLiteral(" breast n ")) << exams({1});
        QTest::newRow("other letters keep their case") << texts(QStringLiteral("ÄB")) << exams({});
        QTest::newRow("other letters typed alike") << texts(QStringLiteral("äB")) << exams({1});
        // Row 4's empty findings match. Row 3's NULL findings do not.
        QTest::newRow("typed % alone: every text, empty ones too, never NULL")
            << texts(QStringLiteral("%")) << exams({6, 5, 4, 2, 1});
        QTest::newRow("typed % between words") << texts(QStringLiteral("异常%热区")) << exams({5});
        // "50%" matches "增生 50%" in row 1 and "5000" in row 6.
        QTest::newRow("typed % is a wildcard in the diagnosis")
            << texts({}, QStringLiteral("50%")) << exams({6, 1});
        // One "_" matches "_" in row 2 and "-" in row 6.
        QTest::newRow("typed _ stands for one character")
            << texts(QStringLiteral("nodule_2")) << exams({6, 2});
        // The character between a and b in row 6 lies outside the basic plane, so it is two UTF-16
        // units, yet a single "_" covers it.
        QTest::newRow("typed _ is one character beyond the basic plane")
            << texts(QStringLiteral("a_b")) << exams({6});
        QTest::newRow("typed _ never two") << texts(QStringLiteral("a__b")) << exams({});
        // "Left" starts row 1's text, so a leading "_" has nothing to match before it.
        QTest::newRow("typed _ first needs a character before")
            << texts(QStringLiteral("_Left")) << exams({});
        QTest::newRow("typed _ first") << texts(QStringLiteral("_ule")) << exams({6, 2});
        QTest::newRow("typed _ last needs a character after") << texts(QStringLiteral("äb_")) << exams({});
        // The first "e" in "Left" fails, and the "eas" in BREAST or breast must be found by trying
        // again later.
        QTest::newRow("typed _ matched at a later place") << texts(QStringLiteral("e_s")) << exams({2, 1});
        // Both rows have "le" then one character then "2", but no further "2" follows in either.
        QTest::newRow("the next run starts after the whole previous one")
            << texts(QStringLiteral("le_2%2")) << exams({});
        // Only row 6 has an "a" after its "-2". Row 2 ends at "_2".
        QTest::newRow("typed _ and % together")
            << texts(QStringLiteral("e%_2%a")) << exams({6});
        QTest::newRow("Chinese anywhere") << texts({}, QStringLiteral("增生")) << exams({5, 4, 1});
        QTest::newRow("both texts: a NULL one fails its condition")
            << texts(QStringLiteral("breast"), QStringLiteral("%")) << exams({1});
        QTest::newRow("nothing matches") << texts(QStringLiteral("左侧")) << exams({});
        // Blank texts add no condition, so every listed row comes back: 1 to 6 without 7.
        QTest::newRow("blank texts apply no condition")
            << texts(QStringLiteral("  "), QStringLiteral(" ")) << exams({6, 5, 4, 3, 2, 1});
        SearchCriteria named = texts({}, QStringLiteral("增生"));
        named.xm = QStringLiteral("王");
        // Name "王" gives rows 1, 3, 5 (7 is excluded). Diagnosis "增生" narrows these to 5 and 1.
        QTest::newRow("with another criterion") << named << exams({5, 1});
        SearchCriteria number = texts(QStringLiteral("nothing like this"));
        number.jcbh = exam(3);
        QTest::newRow("exam number overrides the texts") << number << exams({3});
    }

    void memoryMatchesDatabase()
    {
        QFETCH(SearchCriteria, criteria);
        QFETCH(QStringList, expected);
        Fixture f;
        ReportTextIndex index(f.db, DBPasswordBytes());
        QVERIFY(waitUntilHeld(index));
        QCOMPARE(f.foundBothWays(criteria, index), expected);
        // Memory answers exactly when the built statement has text conditions, so the blank and
        // exam-number rows went to the database.
        QCOMPARE(f.fromMemory, !SearchQuery::FromCriteria(criteria).texts.isEmpty());
    }

    // Every change after the texts were read shows in the very next search, whatever statement
    // made it; a change through another connection sends searches to the database until the
    // texts are read again.
    void changesShowInTheNextSearch()
    {
        Fixture f;
        ReportTextIndex index(f.db, DBPasswordBytes());
        QVERIFY(waitUntilHeld(index));
        const SearchCriteria breast = texts(QStringLiteral("breast"));
        QCOMPARE(f.foundBothWays(breast, index), exams({2, 1}));

        // Exam 5 gains "Breast", exam 1 loses its findings, exam 2 is deleted and exam 8 is added.
        // Each must show, which gives 8, 5.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = 'Right Breast' WHERE jcbh = ?"),
                     {exam(5)});
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = NULL WHERE jcbh = ?"), {exam(1)});
        f.db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE jcbh = ?"), {exam(2)});
        f.add(8, QStringLiteral("新"), QStringLiteral("BREAST"), QVariant());
        {
            // A change rolled back leaves the texts as they were.
            sql::Transaction tx(f.db);
            // The transaction object goes out of scope without a commit, so exam 4 must not appear
            // below.
            f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = 'breast' WHERE jcbh = ?"),
                         {exam(4)});
        }
        QCOMPARE(f.foundBothWays(breast, index), exams({8, 5}));
        QVERIFY(f.fromMemory);

        {
            // A second connection to the same file. Its change is outside the index's watch, so
            // the next search goes to the database and still finds exam 3.
            sql::Database other;
            other.open(f.db.path(), DBPasswordBytes());
            other.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = 'breast' WHERE jcbh = ?"),
                          {exam(3)});
        }
        QCOMPARE(f.foundBothWays(breast, index), exams({8, 5, 3}));
        QVERIFY(!f.fromMemory);
        // Rereading the texts lets memory answer again, with the same rows.
        QVERIFY(QTest::qWaitFor([&index] { return index.refresh(); }, 10000));
        QCOMPARE(f.foundBothWays(breast, index), exams({8, 5, 3}));
        QVERIFY(f.fromMemory);

        // The connection opened anew (as after a restore) has none of the old connection's
        // watch: the texts are read again before they answer.
        f.db.close();
        f.db.open(f.folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = 'breast' WHERE jcbh = ?"),
                     {exam(4)});
        QCOMPARE(f.foundBothWays(breast, index), exams({8, 5, 4, 3}));
        QVERIFY(!f.fromMemory);
        QVERIFY(QTest::qWaitFor([&index] { return index.refresh(); }, 10000));
        // Once the texts are reread on the new connection, its changes show in memory at once.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = 'breast' WHERE jcbh = ?"),
                     {exam(6)});
        QCOMPARE(f.foundBothWays(breast, index), exams({8, 6, 5, 4, 3}));
        QVERIFY(f.fromMemory);
    }
};

QTEST_MAIN(TestSearchTexts)
#include "tst_search_texts.moc"
