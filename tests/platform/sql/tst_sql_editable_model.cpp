/*
 * Exercises EditableTableModel, a model over one table with a current row and the states Browse,
 * Edit and Insert, on an in-memory database that init rebuilds before every case. The model is
 * filtered to group 'a' and ordered by SortNo, Name, so it shows c9, a1, b2, with the NULL SortNo
 * first. stored reads the database in rowid order (b2, a1, c9) while shown reads the model, so
 * comparing the two shows what post wrote and to which row. Hooks set through setBeforePost,
 * setBeforeDelete and setErrorHandler capture locals by reference, and those locals steer each
 * case.
 */
#include "platform/sql/Database.h"
#include "platform/sql/EditableTableModel.h"
#include "platform/sql/SqlError.h"

#include <QSignalSpy>
#include <QTest>

using sql::EditableTableModel;
using State = EditableTableModel::State;
using Decision = EditableTableModel::PostDecision;

// QTest calls init before and cleanup after every slot, so each case starts from the same five
// rows.
class TestEditableModel : public QObject
{
    Q_OBJECT

private:
    sql::Database db;
    std::unique_ptr<EditableTableModel> model;

    // Database rows of one group in rowid order, read without the model, so they show what was
    // actually written.
    QStringList stored(const QString &group)
    {
        QStringList out;
        for (const QVariantList &row :
             db.select(QStringLiteral("SELECT Name FROM Item WHERE Grp = ? ORDER BY rowid"),
                       {group})
                 .rows)
            out << row.at(0).toString();
        return out;
    }
    // The model's rows in its own order, read by index without moving the current row.
    QStringList shown()
    {
        QStringList out;
        for (int r = 0; r < model->size(); ++r)
            out << model->valueAt(r, QStringLiteral("Name")).toString();
        return out;
    }

private slots:
    void init()
    {
        db.open(QStringLiteral(":memory:"), {}, sql::Database::Mode::ReadWriteCreate);
        // No key column: rows are told apart by rowid. Name is limited like a real column.
        db.execScript(QStringLiteral(
            "CREATE TABLE Item (Grp TEXT, Name TEXT CHECK(length(Name) <= 8), SortNo INTEGER, Flag "
            "TEXT);"
            "INSERT INTO Item VALUES ('a', 'b2', 2, '0'), ('a', 'a1', 1, '0'), ('b', 'zz', 1, '0'),"
            " ('a', 'c9', NULL, '0'), ('a''%', 'q', 1, '0');"));
        model = std::make_unique<EditableTableModel>();
        model->setTable(db, QStringLiteral("Item"));
        // The group is a bound ? parameter, never part of the filter text.
        model->setFilter(QStringLiteral("Grp LIKE ?"), {QStringLiteral("a")});
        model->setOrderBy(QStringLiteral("SortNo, Name"));
        QVERIFY(model->select());
    }
    // The model is destroyed before its connection is closed.
    void cleanup()
    {
        model.reset();
        db.close();
    }

    void filterIsBoundAndOrderIsTheCallers_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // NULL sorts first in SQLite.
        QTest::newRow("plain") << QStringLiteral("a") << QStringList{"c9", "a1", "b2"};
        QTest::newRow("quote is data") << QStringLiteral("a'%") << QStringList{"q"};
        // Bound as data, the injection text is just a pattern that matches no group, so the model
        // is empty and currentRow is -1.
        QTest::newRow("injection finds nothing") << QStringLiteral("x' OR '1'='1") << QStringList{};
    }
    void filterIsBoundAndOrderIsTheCallers()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        model->setFilter(QStringLiteral("Grp LIKE ?"), {pattern});
        QVERIFY(model->select());
        QCOMPARE(shown(), expected);
        QCOMPARE(model->currentRow(), expected.isEmpty() ? -1 : 0);
    }

    void editPostWritesOnlyThatRow()
    {
        // Row 1 in shown order is a1, which is the second row by rowid.
        QVERIFY(model->setCurrentRow(1)); // a1
        QVERIFY(model->setValue(QStringLiteral("Name"), QStringLiteral("王'五")));
        QCOMPARE(model->state(), State::Edit);
        QVERIFY(model->isModified());
        // setValue only changes the record in memory until post.
        QCOMPARE(stored(QStringLiteral("a")), (QStringList{"b2", "a1", "c9"})); // not yet written
        QVERIFY(model->post());
        QCOMPARE(model->state(), State::Browse);
        QCOMPARE(stored(QStringLiteral("a")), (QStringList{"b2", "王'五", "c9"}));
        QCOMPARE(model->value(QStringLiteral("Name")).toString(), QStringLiteral("王'五"));
    }

    // Row 0 (c9) is current after init. cancel restores its Name, and cancelling an insert removes
    // the new row again.
    void cancelDropsChangesAndNewRows()
    {
        QVERIFY(model->setValue(QStringLiteral("Name"), QStringLiteral("x")));
        model->cancel();
        QCOMPARE(model->value(QStringLiteral("Name")).toString(), QStringLiteral("c9"));
        QVERIFY(model->insert());
        QCOMPARE(model->size(), 4);
        QCOMPARE(model->state(), State::Insert);
        // A new row has no key until it is posted.
        QVERIFY(model->currentKey().isNull());
        model->cancel();
        QCOMPARE(shown(), (QStringList{"c9", "a1", "b2"}));
        QCOMPARE(model->state(), State::Browse);
    }

    void insertPostReadsBackTheStoredRow()
    {
        QVERIFY(model->last());
        QVERIFY(model->insert());
        // insert places the new row at the current index, in front of b2.
        QCOMPARE(model->currentRow(), 2);
        model->setValue(QStringLiteral("Grp"), QStringLiteral("a"));
        model->setValue(QStringLiteral("Name"), QStringLiteral("new"));
        // Text from a grid is stored into an INTEGER column.
        model->setValue(QStringLiteral("SortNo"), QStringLiteral("7")); // grid text for a number
        QVERIFY(model->post());
        const QVariant key = model->currentKey();
        QVERIFY(!key.isNull());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT Name FROM Item WHERE rowid = ?"), {key}).toString(),
            QStringLiteral("new"));
        // After post the record holds a number, as read back from the stored row.
        QCOMPARE(model->value(QStringLiteral("SortNo")).toLongLong(), 7); // stored as a number
        // Post does not re-sort: with SortNo 7 the new row would sort last, yet it stays where it
        // was inserted.
        QCOMPARE(shown(), (QStringList{"c9", "a1", "new", "b2"}));
    }

    // post returns true only for Proceed. Abandon stays in Edit with nothing written. CancelEdit
    // drops the edit and returns to Browse.
    void beforePostHookDecides_data()
    {
        QTest::addColumn<int>("decision");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("stateAfter");
        QTest::newRow("proceed") << int(Decision::Proceed) << true << int(State::Browse);
        QTest::newRow("abandon") << int(Decision::Abandon) << false << int(State::Edit);
        QTest::newRow("cancel edit") << int(Decision::CancelEdit) << false << int(State::Browse);
    }
    void beforePostHookDecides()
    {
        QFETCH(int, decision);
        QFETCH(bool, written);
        QFETCH(int, stateAfter);
        // The hook changes Flag before it decides, so a written row must carry the hook's change
        // as well as the caller's.
        model->setBeforePost([&](EditableTableModel &m) {
            m.setValue(QStringLiteral("Flag"), QStringLiteral("1")); // a filled column
            return Decision(decision);
        });
        model->setValue(QStringLiteral("Name"), QStringLiteral("hook"));
        QCOMPARE(model->post(), written);
        QCOMPARE(int(model->state()), stateAfter);
        const int n = db.scalar(QStringLiteral(
                                    "SELECT COUNT(*) FROM Item WHERE Name = 'hook' AND Flag = '1'"))
                          .toInt();
        QCOMPARE(n, written ? 1 : 0);
    }

    // Trace from row 0: edit, next to row 1 with nothing posted; markModified, prior to row 0 with
    // one post; next to row 1, where a1 becomes "moved" and is posted on the move to row 2; with
    // allow false, first fails and row 2 stays in Edit; after cancel, insert at row 0 makes four
    // rows; setCurrentRow(3) drops the unchanged new row, so b2 is reached at index 2.
    void movingPostsOrRefuses()
    {
        int posts = 0;
        bool allow = true;
        model->setBeforePost([&](EditableTableModel &) {
            ++posts;
            return allow ? Decision::Proceed : Decision::Abandon;
        });
        // An edit without changes is dropped, not posted.
        QVERIFY(model->edit());
        QVERIFY(model->next());
        QCOMPARE(posts, 0);
        // A record marked as changed (by a control the hook writes from) is posted, not dropped.
        QVERIFY(model->markModified());
        QVERIFY(model->prior());
        QCOMPARE(posts, 1);
        posts = 0;
        QVERIFY(model->next());
        // A changed record is posted on the way.
        model->setValue(QStringLiteral("Name"), QStringLiteral("moved"));
        QVERIFY(model->next());
        QCOMPARE(posts, 1);
        QCOMPARE(stored(QStringLiteral("a")).count(QStringLiteral("moved")), 1);
        // A record that cannot be posted holds the current row.
        allow = false;
        model->setValue(QStringLiteral("Name"), QStringLiteral("held"));
        QVERIFY(!model->first());
        QCOMPARE(model->currentRow(), 2);
        QCOMPARE(model->state(), State::Edit);
        // An unchanged new row disappears when left, and the target row is still reached.
        model->cancel();
        QVERIFY(model->setCurrentRow(0));
        QVERIFY(model->insert());
        QVERIFY(model->setCurrentRow(3));
        QCOMPARE(model->size(), 3);
        QCOMPARE(model->currentRow(), 2);
        QCOMPARE(model->value(QStringLiteral("Name")).toString(), QStringLiteral("b2"));
    }

    void deleteAsksTheHook()
    {
        bool confirm = false;
        model->setBeforeDelete([&](EditableTableModel &m) {
            // The hook returns a bool. With false, remove returns false and deletes nothing.
            return confirm && m.value(QStringLiteral("Name")) == QStringLiteral("a1");
        });
        QVERIFY(model->setCurrentRow(1));
        QVERIFY(!model->remove());
        QCOMPARE(stored(QStringLiteral("a")).size(), 3);
        confirm = true;
        QVERIFY(model->remove());
        QCOMPARE(stored(QStringLiteral("a")), (QStringList{"b2", "c9"}));
        QCOMPARE(shown(), (QStringList{"c9", "b2"}));
        // The row after the removed one takes its index, so b2 becomes current at row 1.
        QCOMPARE(model->currentRow(), 1);
    }

    void databaseErrorsGoToTheHandler()
    {
        QList<EditableTableModel::Action> reported;
        // With a handler set, database errors reach it with the action that failed, and post
        // returns false instead of throwing.
        model->setErrorHandler([&](EditableTableModel &, EditableTableModel::Action a,
                                   const sql::SqlError &) { reported << a; });
        // The CHECK constraint refuses the value: still editing, nothing written.
        model->setValue(QStringLiteral("Name"), QStringLiteral("much too long"));
        QVERIFY(!model->post());
        QCOMPARE(model->state(), State::Edit);
        model->cancel();
        // A row deleted behind the model's back is not silently "saved".
        db.execute(QStringLiteral("DELETE FROM Item WHERE Name = 'c9'"));
        model->setValue(QStringLiteral("Name"), QStringLiteral("gone"));
        QVERIFY(!model->post());
        QCOMPARE(reported, (QList<EditableTableModel::Action>{EditableTableModel::Action::Post,
                                                              EditableTableModel::Action::Post}));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Item WHERE Name = 'gone'")).toInt(),
                 0);
    }

    void withoutHandlerErrorsAreThrown()
    {
        model->setValue(QStringLiteral("Name"), QStringLiteral("much too long"));
        // Without a handler, the same CHECK failure comes out of post as SqlError.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, model->post());
    }

    void refreshKeepsTheCurrentRecord()
    {
        QVERIFY(model->setCurrentRow(2)); // b2
        // a0 with SortNo 0 sorts first, so after refresh b2 moves from index 2 to 3, yet it is
        // still the current record.
        db.execute(QStringLiteral("INSERT INTO Item VALUES ('a', 'a0', 0, '0')"));
        db.execute(QStringLiteral("UPDATE Item SET Flag = '1' WHERE Name = 'b2'"));
        QVERIFY(model->refresh());
        QCOMPARE(model->size(), 4);
        QCOMPARE(model->value(QStringLiteral("Name")).toString(), QStringLiteral("b2"));
        // refresh re-reads values written outside the model.
        QCOMPARE(model->value(QStringLiteral("Flag")).toString(), QStringLiteral("1"));
    }

    void gridEditsGoThroughTheRecord()
    {
        model->setDisplayColumns({QStringLiteral("Name"), QStringLiteral("SortNo")});
        model->setReadOnlyColumn(QStringLiteral("SortNo"));
        QVERIFY(model->select());
        QCOMPARE(model->columnCount(), 2);
        // Only the two display columns exist, and the read-only one lacks ItemIsEditable.
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
        // setData on another row first makes that row current and starts editing it.
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("grid")));
        QCOMPARE(model->currentRow(), 1);
        QCOMPARE(model->state(), State::Edit);
        // The grid shows the pending value before it is posted.
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("grid"));
        // Leaving the row through the grid posts it.
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("c9")));
        // In rowid order a1 is second, so "grid" replaced a1 and nothing else.
        QCOMPARE(stored(QStringLiteral("a")), (QStringList{"b2", "grid", "c9"}));
    }
};

// QTEST_GUILESS_MAIN is enough because this model test creates no widgets.
QTEST_GUILESS_MAIN(TestEditableModel)
#include "tst_sql_editable_model.moc"
