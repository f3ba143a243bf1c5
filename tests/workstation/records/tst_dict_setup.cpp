/*
 * Tests the dictionary-maintenance screen, which edits the rows of one fixed dictionary at a time
 * in OtherParam; each row has a ParamName (the dictionary), a ParamValue, a ParamDesc, an
 * IsDefault mark and a SortNo. init gives every test a blank database with four 科别 entries and one
 * 诊别 entry, plus a new screen, and cleanup destroys the screen before the database. The helpers
 * read rows back two ways: straight from the table in sID order, and from the screen's model in
 * the order it shows them. Comparing the two separates what was stored from what is displayed.
 */
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/RecordNavigator.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/GridColumns.h"
#include "workstation/records/DictSetup.h"
#include "workstation/records/UDictSetupNew.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using Kind = ui::MessageKind;

namespace {

// Position of the name in FixedDictionaries, the index that selectDictionary takes; -1 when the
// name is absent.
int dictIndex(const QString &name)
{
    const QList<DictInfo> &all = FixedDictionaries();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).name == name)
            return i;
    return -1;
}

} // namespace

class TestDictSetup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testing::BlankDbFixture> fixture;
    std::unique_ptr<TFrmDictSetupNew> frm;

    // The message log of this test's fixture, with its shown texts and queued answers.
    testing::FakeMessageService &messages() { return fixture->messages(); }
    // isDefault is the string '0' or '1'; an invalid QVariant sortNo is bound as NULL, which is
    // how 儿科 gets no SortNo.
    void add(const QString &dict, const QString &value, const QVariant &sortNo,
             const QString &isDefault = QStringLiteral("0"))
    {
        fixture->db.execute(
            QStringLiteral(
                "INSERT INTO OtherParam (ParamName, ParamValue, ParamDesc, IsDefault, SortNo)"
                " VALUES (?, ?, '', ?, ?)"),
            {dict, value, isDefault, sortNo});
    }
    // Rows in sID order, that is the order they were inserted: init gives 外科, 内科, 儿科, 骨科. With an
    // extra column each entry is value|extra, for example 眼科'专家|999; without one the literal ''
    // fills the second column so the query keeps the same shape.
    QStringList storedValues(const QString &dict, const QString &extraColumn = {})
    {
        QStringList out;
        const QString col = extraColumn.isEmpty() ? QStringLiteral("''") : extraColumn;
        for (const QVariantList &r :
             fixture->db
                 .select(QStringLiteral("SELECT ParamValue, %1 FROM OtherParam WHERE ParamName = ?"
                                        " ORDER BY sID")
                             .arg(col),
                         {dict})
                 .rows)
            out << (extraColumn.isEmpty()
                        ? r.at(0).toString()
                        : r.at(0).toString() + QLatin1Char('|') + r.at(1).toString());
        return out;
    }
    // Values in the model's row order, the order the grid shows.
    QStringList shownValues()
    {
        QStringList out;
        for (int r = 0; r < frm->ADOQry1.size(); ++r)
            out << frm->ADOQry1.valueAt(r, QStringLiteral("ParamValue")).toString();
        return out;
    }
    // Values marked IsDefault '1', in sID order, so two marks show up as two entries.
    QStringList defaults(const QString &dict)
    {
        QStringList out;
        for (const QVariantList &r :
             fixture->db
                 .select(QStringLiteral("SELECT ParamValue FROM OtherParam WHERE ParamName = ?"
                                        " AND IsDefault = '1' ORDER BY sID"),
                         {dict})
                 .rows)
            out << r.at(0).toString();
        return out;
    }

private slots:
    // 外科 2, 内科 1 (default), 儿科 NULL, 骨科 2; a second dictionary, 诊别, holds 门诊 as its default so
    // tests can check it is left alone.
    void init()
    {
        fixture = std::make_unique<testing::BlankDbFixture>();
        add(QStringLiteral("科别"), QStringLiteral("外科"), 2);
        add(QStringLiteral("科别"), QStringLiteral("内科"), 1, QStringLiteral("1"));
        add(QStringLiteral("科别"), QStringLiteral("儿科"), QVariant());
        add(QStringLiteral("科别"), QStringLiteral("骨科"), 2);
        add(QStringLiteral("诊别"), QStringLiteral("门诊"), 1, QStringLiteral("1"));
        frm = std::make_unique<TFrmDictSetupNew>(fixture->db);
    }
    // The screen goes first because it was built on the fixture's database.
    void cleanup()
    {
        frm.reset();
        fixture.reset();
    }

    void listsTheFixedDictionaries()
    {
        // Exactly 20 fixed dictionaries, with the doctors first and 视力 last.
        QCOMPARE(frm->lbDictName->count(), 20);
        QCOMPARE(frm->lbDictName->item(0)->text(), QStringLiteral("检查医师"));
        QCOMPARE(frm->lbDictName->item(19)->text(), QStringLiteral("视力"));
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("建议"))));
        // Selecting sets the description and titles the group with the dictionary's name followed
        // by 列表.
        QCOMPARE(frm->pnlDesc->text(), QStringLiteral("诊断报告使用的建议"));
        QCOMPARE(frm->gbDictName->title(), QStringLiteral("建议 列表"));
    }

    void rowsAreOrderedBySortNoThenValue()
    {
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        // NULL first, then 1, then the two 2s by value.
        QCOMPARE(shownValues(), (QStringList{"儿科", "内科", "外科", "骨科"}));
        // The value column's header is the dictionary's name.
        const int valueColumn = frm->ADOQry1.viewColumn(QStringLiteral("ParamValue"));
        QCOMPARE(frm->ADOQry1.headerData(valueColumn, Qt::Horizontal).toString(),
                 QStringLiteral("科别"));
    }

    void descriptionColumnOnlyForRequestingDoctors_data()
    {
        QTest::addColumn<QString>("dict");
        // One data row for each fixed dictionary.
        for (const DictInfo &d : FixedDictionaries())
            QTest::newRow(qPrintable(d.name)) << d.name;
    }
    void descriptionColumnOnlyForRequestingDoctors()
    {
        QFETCH(QString, dict);
        // Open the doctors first, so a later dictionary must hide the column again.
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("申请医师"))));
        QVERIFY(frm->selectDictionary(dictIndex(dict)));
        const int desc = frm->ADOQry1.viewColumn(QStringLiteral("ParamDesc"));
        const bool doctors = dict == QStringLiteral("申请医师");
        // ParamDesc is shown only for 申请医师, where its header reads 科别.
        QCOMPARE(frm->DBG1->isColumnHidden(desc), !doctors);
        if (doctors)
            QCOMPARE(frm->ADOQry1.headerData(desc, Qt::Horizontal).toString(),
                     QStringLiteral("科别"));
    }

    // Every column of an open dictionary's grid, "序号" at the right too, is inside the grid as
    // the screen shows it, with the doctors' extra column and without.
    void gridShowsEveryColumn_data()
    {
        QTest::addColumn<QString>("dict");
        QTest::newRow("departments") << QStringLiteral("科别");
        QTest::newRow("requesting doctors") << QStringLiteral("申请医师");
    }
    void gridShowsEveryColumn()
    {
        QFETCH(QString, dict);
        // A value long enough to widen the value column past its starting width.
        add(dict, QStringLiteral("一个相当长的字典值，足以占满值这一列原来的宽度还有余"), 1);
        frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        QVERIFY(frm->selectDictionary(dictIndex(dict)));
        // Lets the grid lay out its columns before they are measured.
        QApplication::processEvents();
        for (int c = 0; c < frm->ADOQry1.columnCount(); ++c) {
            // Hidden columns, such as ParamDesc outside the doctors, are skipped.
            if (frm->DBG1->isColumnHidden(c))
                continue;
            // An empty text means the column and its header lie within the visible grid.
            const QString problem = testing::ColumnHeaderProblem(frm->DBG1, c);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void blankValueIsRefused_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("value");
        QTest::newRow("new, empty") << true << QString();
        QTest::newRow("new, spaces") << true << QStringLiteral("   ");
        // An existing row edited to whitespace is refused the same way as a new one.
        QTest::newRow("edited to spaces") << false << QStringLiteral(" \t ");
    }
    void blankValueIsRefused()
    {
        QFETCH(bool, newRow);
        QFETCH(QString, value);
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        if (newRow) {
            frm->dbn1->click(ui::RecordNavigator::Insert);
            frm->ADOQry1.setValue(QStringLiteral("SortNo"), 5); // something changed
        }
        frm->ADOQry1.setValue(QStringLiteral("ParamValue"), value);
        frm->dbn1->click(ui::RecordNavigator::Post);
        QCOMPARE(messages().shown.size(), 1);
        QCOMPARE(messages().shown.at(0).text, QStringLiteral("不允许保存空值！"));
        // A refused post leaves insert or edit and returns to browsing; the new row is dropped, so
        // the model keeps its 4 rows.
        QCOMPARE(frm->ADOQry1.state(), sql::EditableTableModel::State::Browse);
        QCOMPARE(storedValues(QStringLiteral("科别")),
                 (QStringList{"外科", "内科", "儿科", "骨科"}));
        QCOMPARE(frm->ADOQry1.size(), 4);
    }

    void newEntryGetsItsDictionaryAndSortNo999()
    {
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        frm->dbn1->click(ui::RecordNavigator::Insert);
        // Typed in the memo, as a long entry would be.
        frm->dbmmoParamValue->setPlainText(QStringLiteral("眼科'专家"));
        frm->dbn1->click(ui::RecordNavigator::Post);
        QVERIFY(messages().shown.isEmpty());
        QCOMPARE(storedValues(QStringLiteral("科别"), QStringLiteral("SortNo")).last(),
                 QStringLiteral("眼科'专家|999"));
        frm->dbn1->click(ui::RecordNavigator::Refresh);
        // After Refresh the new entry sorts last because SortNo 999 is above every existing 1 and
        // 2.
        QCOMPARE(shownValues().last(), QStringLiteral("眼科'专家"));
    }

    void defaultLeavesExactlyOne_data()
    {
        QTest::addColumn<bool>("unpostedNewRow");
        QTest::newRow("stored row") << false;
        QTest::newRow("new row is posted first") << true;
    }
    void defaultLeavesExactlyOne()
    {
        QFETCH(bool, unpostedNewRow);
        add(QStringLiteral("科别"), QStringLiteral("外科二"), 3,
            QStringLiteral("1")); // a second, stray mark
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        QString expected = QStringLiteral("外科");
        if (unpostedNewRow) {
            frm->dbn1->click(ui::RecordNavigator::Insert);
            frm->ADOQry1.setValue(QStringLiteral("ParamValue"), QStringLiteral("新科"));
            expected = QStringLiteral("新科");
        } else {
            // In shown order 儿科, 内科, 外科, 骨科, 外科二 (SortNo 3), row 2 is 外科.
            QVERIFY(frm->ADOQry1.setCurrentRow(2));
        }
        // Confirms the question shown before the default is set.
        messages().answers.enqueue(ui::Yes);
        frm->btnSetDefault->click();
        QCOMPARE(messages().shown.first().text, QStringLiteral("您真的要将\r\r") + expected +
                                                    QStringLiteral("\r\r设置为科别的默认值吗？"));
        QCOMPARE(messages().shown.last().text, QStringLiteral("设置默认值成功！"));
        QCOMPARE(defaults(QStringLiteral("科别")), QStringList{expected});
        QCOMPARE(defaults(QStringLiteral("诊别")),
                 QStringList{"门诊"}); // other dictionaries untouched
        // The model's current row shows the new mark without a reload.
        QCOMPARE(frm->ADOQry1.value(QStringLiteral("IsDefault")).toString(), QStringLiteral("1"));

        // "取消" removes the mark of this dictionary only.
        messages().answers.enqueue(ui::Yes);
        frm->btnClearDefault->click();
        QCOMPARE(messages().shown.last().text, QStringLiteral("取消默认值成功！"));
        // Clearing leaves no default in 科别 at all.
        QVERIFY(defaults(QStringLiteral("科别")).isEmpty());
        QCOMPARE(defaults(QStringLiteral("诊别")), QStringList{"门诊"});
    }

    void defaultNeedsAStoredEntryOfThatDictionary()
    {
        // The sID of the 诊别 entry: a stored row, but of another dictionary.
        const qint64 other =
            fixture->db
                .scalar(QStringLiteral("SELECT sID FROM OtherParam WHERE ParamName = '诊别'"))
                .toLongLong();
        // Both a row of another dictionary and a nonexistent sID throw SqlError.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 SetDictDefault(fixture->db, QStringLiteral("科别"), other));
        QVERIFY_THROWS_EXCEPTION(sql::SqlError,
                                 SetDictDefault(fixture->db, QStringLiteral("科别"), 99999));
        // Nothing of the failed attempt remains: the old default is still there.
        QCOMPARE(defaults(QStringLiteral("科别")), QStringList{"内科"});
    }

    void unsavedEditAsksWhenLeaving_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedValue");
        QTest::addColumn<bool>("left");
        for (bool closing : {false, true}) {
            const char *how = closing ? "close" : "switch";
            // Yes saves the edit, No drops it, and Cancel keeps the screen where it was, both on
            // closing and on switching dictionary.
            QTest::addRow("%s, yes saves", how)
                << closing << int(ui::Yes) << QStringLiteral("改过") << true;
            QTest::addRow("%s, no drops", how)
                << closing << int(ui::No) << QStringLiteral("儿科") << true;
            QTest::addRow("%s, cancel stays", how)
                << closing << int(ui::Cancel) << QStringLiteral("儿科") << false;
        }
    }
    void unsavedEditAsksWhenLeaving()
    {
        QFETCH(bool, closing);
        QFETCH(int, answer);
        QFETCH(QString, storedValue);
        QFETCH(bool, left);
        frm->show();
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        // The sID of the edited row, used to read back what was stored.
        const QVariant key = frm->ADOQry1.currentKey();
        frm->ADOQry1.setValue(QStringLiteral("ParamValue"), QStringLiteral("改过"));
        messages().answers.enqueue(answer);
        if (closing)
            frm->reject();
        else
            frm->selectDictionary(dictIndex(QStringLiteral("诊别")));
        QCOMPARE(messages().shown.size(), 1);
        QCOMPARE(messages().shown.at(0).caption, QStringLiteral("请您确认"));
        QCOMPARE(messages().shown.at(0).text,
                 QStringLiteral("您正在编辑的 科别 的值已经改变，您要保存吗？"));
        QCOMPARE(
            fixture->db
                .scalar(QStringLiteral("SELECT ParamValue FROM OtherParam WHERE sID = ?"), {key})
                .toString(),
            storedValue);
        if (closing)
            QCOMPARE(frm->isVisible(), !left);
        else
            QCOMPARE(frm->currentDictName(),
                     left ? QStringLiteral("诊别") : QStringLiteral("科别"));
        // The edit stays pending only after Cancel.
        QCOMPARE(frm->ADOQry1.isModified(), !left);
    }

    void leavingWithoutChangesAsksNothing()
    {
        frm->show();
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        // Entering edit without changing anything must not count as an unsaved edit.
        QVERIFY(frm->ADOQry1.edit());
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("诊别"))));
        frm->reject();
        QVERIFY(messages().shown.isEmpty());
        QVERIFY(!frm->isVisible());
    }

    void deleteNeedsYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(ui::Yes) << true;
        QTest::newRow("no") << int(ui::No) << false;
        QTest::newRow("cancel") << int(ui::Cancel) << false;
    }
    void deleteNeedsYes()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        // Row 1 in shown order is 内科.
        QVERIFY(frm->ADOQry1.setCurrentRow(1));
        messages().answers.enqueue(answer);
        frm->dbn1->click(ui::RecordNavigator::Delete);
        QCOMPARE(messages().shown.at(0).text,
                 QStringLiteral("您真的要删除当前所选择的 科别 吗？\r\r内科"));
        // Only Yes deletes; No and Cancel keep the row.
        QCOMPARE(storedValues(QStringLiteral("科别")).contains(QStringLiteral("内科")), !deleted);
    }

    void showingStartsWithNoDictionaryOpen()
    {
        // A dictionary is opened before showing, so the check below proves that showing closes it.
        QVERIFY(frm->selectDictionary(dictIndex(QStringLiteral("科别"))));
        // Runs inside the modal loop of showModalForDict, once the screen is up.
        QTimer::singleShot(0, frm.get(), [this] {
            QVERIFY(!frm->ADOQry1.isActive());
            QCOMPARE(frm->gbDictName->title(), QStringLiteral("字典值列表(&B)"));
            // Switching to page 1 closes the screen, which ends the modal loop so that the call
            // below returns.
            frm->pgcMain->setCurrentIndex(1); // "退出维护" closes
        });
        frm->showModalForDict();
        QVERIFY(!frm->isVisible());
    }
};

QTEST_MAIN(TestDictSetup)
#include "tst_dict_setup.moc"
