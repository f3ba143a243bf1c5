/*
 * Tests the part phrase vocabulary stored in PartParamList of a blank database. store inserts rows
 * in the order given, stored reads them back as name|value|type|sortNo in rowid order, and Sample
 * mixes two items with kind 1 and kind 2 phrases with two names containing _ and %. LoadPartNames
 * and LoadPartPhrases are checked directly. The TFrmPartParamSetup screen is then driven:
 * lbDictName lists items, rgType picks the kind, and ADOQry1 holds the chosen item's phrases. The
 * fake messages and askItemName supply the answers to its prompts.
 */
#include "platform/sql/Database.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RecordNavigator.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/GridColumns.h"
#include "workstation/reports/PartPhrases.h"
#include "workstation/reports/UPartParamSetup.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using Rows = QList<QStringList>; // ParamName, ParamValue, ParamType, SortNo ("" for none)

namespace {

// Each row needs four strings. An empty SortNo is stored as NULL; otherwise it is converted to an
// integer.
void store(sql::Database &db, const Rows &rows)
{
    for (const QStringList &r : rows)
        db.execute(QStringLiteral("INSERT INTO PartParamList (ParamName, ParamValue, ParamType, SortNo)"
                                  " VALUES (?, ?, ?, ?)"),
                   {r[0], r[1], r[2], r[3].isEmpty() ? QVariant() : QVariant(r[3].toInt())});
}

// name|value|type|sortNo of every row, in table order.
QStringList stored(sql::Database &db)
{
    QStringList out;
    for (const QVariantList &r : db.select(QStringLiteral(
                                               "SELECT ParamName, ParamValue, ParamType, SortNo FROM PartParamList ORDER BY rowid"))
                                     .rows)
        out << QStringLiteral("%1|%2|%3|%4").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                r[3].isNull() ? QString() : r[3].toString());
    return out;
}

// Seven rows: "乳腺" has three kind-1 phrases and one kind-2; "甲状腺" only kind 1; "乳_" and "乳%" one
// kind-1 phrase each.
const Rows Sample = {
    {"乳腺", "双乳对称", "1", "2"},
    {"乳腺", "乳晕正常", "1", "1"},
    {"乳腺", "腺体层次清", "1", "1"},
    {"乳腺", "未见异常", "2", "1"},
    {"甲状腺", "甲状腺对称", "1", "1"},
    {"乳_", "不应出现", "1", "1"},
    {"乳%", "也不应出现", "1", "1"},
};

// Sets the current list item, then calls lbDictNameClick as a user's click would. QVERIFY failing
// here returns only from this helper.
void selectItem(TFrmPartParamSetup &screen, const QString &item)
{
    const auto found = screen.lbDictName->findItems(item, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    screen.lbDictName->setCurrentItem(found.first());
    screen.lbDictNameClick();
}

} // namespace

class TestVocabPartPhrases : public QObject
{
    Q_OBJECT

private slots:
    void itemNamesAreDistinctAndSorted()
    {
        testing::BlankDbFixture f;
        store(f.db, Sample);
        // Seven rows collapse to four names. "乳%" and "乳_" come before "乳腺" because % and _
        // precede the CJK character.
        QCOMPARE(LoadPartNames(f.db),
                 (QStringList{QStringLiteral("乳%"), QStringLiteral("乳_"), QStringLiteral("乳腺"),
                              QStringLiteral("甲状腺")}));
    }

    // Phrases of one item and kind by SortNo, then text; a name with wildcard characters is a
    // name, not a pattern.
    void phrasesOfAnItemAndKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("phrases");
        // Kind 1 of "乳腺": the two SortNo 1 phrases first, then "双乳对称" with SortNo 2.
        QTest::newRow("findings") << "1" << "乳腺" << QStringList{"乳晕正常", "腺体层次清", "双乳对称"};
        QTest::newRow("conclusion") << "2" << "乳腺" << QStringList{"未见异常"};
        // "甲状腺" has only kind-1 rows, so kind 2 gives an empty list.
        QTest::newRow("only the other kind") << "2" << "甲状腺" << QStringList{};
        QTest::newRow("underscore is no wildcard") << "1" << "乳_" << QStringList{"不应出现"};
        QTest::newRow("percent is no wildcard") << "1" << "乳%" << QStringList{"也不应出现"};
        // "乳" is only a prefix of stored names, and matching is exact.
        QTest::newRow("unknown item") << "1" << "乳" << QStringList{};
    }
    void phrasesOfAnItemAndKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, item);
        QFETCH(QStringList, phrases);
        testing::BlankDbFixture f;
        store(f.db, Sample);
        QCOMPARE(LoadPartPhrases(f.db, kind, item), phrases);
    }

    void screenListsItemsAndOpensPhrasesOfTheChosenKind()
    {
        testing::BlankDbFixture f;
        store(f.db, Sample);
        TFrmPartParamSetup screen(f.db);
        QCOMPARE(screen.windowTitle(), QStringLiteral("分部位（检查项目）诊断词库维护"));
        QCOMPARE(screen.lbDictName->count(), 4);
        QCOMPARE(screen.gbDictName->title(), QStringLiteral("词条列表(&B)"));

        // Without an item the kind cannot be switched.
        screen.rgType->setItemIndex(1);
        QCOMPARE(f.messages().shown.last().text, QStringLiteral("请先选择检查项目（部位）。"));
        QVERIFY(!screen.ADOQry1.isActive());
        screen.rgType->setItemIndex(0);

        selectItem(screen, QStringLiteral("乳腺"));
        QCOMPARE(screen.gbDictName->title(), QStringLiteral("乳腺 的词条列表"));
        QCOMPARE(screen.pnlDesc->text(), QStringLiteral("乳腺"));
        // Three kind-1 phrases, first "乳晕正常" by SortNo then text.
        QCOMPARE(screen.ADOQry1.size(), 3);
        QCOMPARE(screen.ADOQry1.valueAt(0, QStringLiteral("ParamValue")).toString(), QStringLiteral("乳晕正常"));
        screen.rgType->setItemIndex(1);
        QCOMPARE(screen.ADOQry1.size(), 1);
        QCOMPARE(screen.ADOQry1.valueAt(0, QStringLiteral("ParamValue")).toString(), QStringLiteral("未见异常"));

        screen.rgType->setItemIndex(0);
        selectItem(screen, QStringLiteral("乳_"));
        // "乳_" is matched as text, so none of the "乳腺" phrases leak in.
        QCOMPARE(screen.ADOQry1.size(), 1); // its own phrase, none of "乳腺"
    }

    // As the screen shows an item's phrases, long or short, every column of the grid ("序号" at
    // the right) is inside it.
    void gridShowsEveryColumn()
    {
        testing::BlankDbFixture f;
        store(f.db, Sample);
        // An extra, very long phrase stresses the grid's widths.
        store(f.db, {{"乳腺", "双侧乳腺腺体结构清晰，回声均匀，未见明确占位性病变，腋下未见肿大淋巴结", "1", "2"}});
        TFrmPartParamSetup screen(f.db);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        selectItem(screen, QStringLiteral("乳腺"));
        QApplication::processEvents();
        for (const char *column : {"ParamValue", "SortNo"}) {
            // ColumnHeaderProblem returns an empty string when the column's header lies inside the
            // grid.
            const QString problem = testing::ColumnHeaderProblem(
                screen.DBG1, screen.ADOQry1.viewColumn(QString::fromLatin1(column)));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // A new phrase takes the item, the kind and the place after the rows listed; a blank one is
    // refused.
    void postedPhraseTakesItemKindAndNextSortNo()
    {
        testing::BlankDbFixture f;
        store(f.db, Sample);
        TFrmPartParamSetup screen(f.db);
        selectItem(screen, QStringLiteral("乳腺"));
        QVERIFY(screen.ADOQry1.insert());
        // Two spaces count as blank and the post is refused.
        screen.ADOQry1.setValue(QStringLiteral("ParamValue"), QStringLiteral("  "));
        QVERIFY(!screen.ADOQry1.post());
        QCOMPARE(f.messages().shown.last().text, QStringLiteral("不允许保存空值！"));

        QVERIFY(screen.ADOQry1.insert());
        screen.ADOQry1.setValue(QStringLiteral("ParamValue"), QStringLiteral("皮肤完整"));
        QVERIFY(screen.ADOQry1.post());
        // Three phrases were listed, so the new one gets SortNo 4, not one past the highest SortNo
        // (which would be 3).
        QCOMPARE(stored(f.db).last(), QStringLiteral("乳腺|皮肤完整|1|4"));
    }

    // A new item is one empty phrase of the kind chosen at the time; deleting an item removes
    // its phrases of both kinds.
    void addAndDeleteItems()
    {
        testing::BlankDbFixture f;
        store(f.db, Sample);
        TFrmPartParamSetup screen(f.db);
        // Index 1 picks kind "2", so the new item's empty phrase is a kind-2 row.
        screen.rgType->setItemIndex(1);
        // The first answer is blank and ignored; the second is trimmed to "腋窝".
        QStringList answers{QStringLiteral("   "), QStringLiteral(" 腋窝 ")};
        screen.askItemName = [&] { return std::optional<QString>(answers.takeFirst()); };
        screen.btnAddItem->click(); // blank: nothing
        QCOMPARE(stored(f.db).size(), Sample.size());
        screen.btnAddItem->click();
        QCOMPARE(stored(f.db).last(), QStringLiteral("腋窝||2|"));
        QCOMPARE(screen.lbDictName->count(), 5);
        selectItem(screen, QStringLiteral("腋窝"));
        QCOMPARE(screen.ADOQry1.size(), 1);
        // The new item's single phrase is the empty string.
        QCOMPARE(LoadPartPhrases(f.db, PhraseKindConclusion, QStringLiteral("腋窝")), QStringList{QString()});

        screen.lbDictName->clearSelection();
        screen.btnDeleteItem->click();
        QCOMPARE(f.messages().shown.last().text, QStringLiteral("请先选择需删除的检查部位（项目）。"));

        selectItem(screen, QStringLiteral("乳腺"));
        // Answers are queued No then Yes: the first delete is declined and changes nothing; the
        // second is confirmed.
        f.messages().answers << ui::No << ui::Yes;
        screen.btnDeleteItem->click();
        QCOMPARE(f.messages().shown.last().text,
                 QStringLiteral("您真的要删除当前所选的检查部位吗？\r\r项目名称：乳腺"));
        QCOMPARE(f.messages().shown.last().caption, QStringLiteral("请您确认"));
        QCOMPARE(stored(f.db).size(), Sample.size() + 1);
        screen.btnDeleteItem->click();
        const QStringList left = stored(f.db);
        // "乳腺" had four rows, so eight become four.
        QCOMPARE(left.size(), Sample.size() + 1 - 4);
        QVERIFY(!left.join(QLatin1Char('\n')).contains(QStringLiteral("乳腺|")));
        QCOMPARE(screen.lbDictName->count(), 4);
        // The phrase query is closed once its item is gone.
        QVERIFY(!screen.ADOQry1.isActive());
    }
};

QTEST_MAIN(TestVocabPartPhrases)
#include "tst_vocab_part_phrases.moc"
