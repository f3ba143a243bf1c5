/*
 * Checks which RecordNavigator buttons are enabled in each state of an EditableTableModel, and
 * that a QTableView and the model's current row move together. init builds a fresh three-row
 * table, a model that is not yet selected, a view and a navigator wired to both. cleanup destroys
 * them in the order navigator, view, model before closing the database. enabled() encodes the
 * buttons as a string of 1 and 0 in Button order.
 */
#include "platform/sql/Database.h"
#include "platform/sql/EditableTableModel.h"
#include "platform/ui/RecordNavigator.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using Nav = ui::RecordNavigator;
using Decision = sql::EditableTableModel::PostDecision;

class TestRecordNavigator : public QObject
{
    Q_OBJECT

private:
    sql::Database db;
    std::unique_ptr<sql::EditableTableModel> model;
    std::unique_ptr<QTableView> view;
    std::unique_ptr<Nav> nav;

    // This assumes that the Button values run from 0 to ButtonCount - 1 in the order listed in
    // buttonsFollowTheState.
    QString enabled()
    {
        QString s;
        for (int b = 0; b < Nav::ButtonCount; ++b)
            s += nav->button(Nav::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

private slots:
    void init()
    {
        db.open(QStringLiteral(":memory:"), {}, sql::Database::Mode::ReadWriteCreate);
        db.execScript(QStringLiteral(
            "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('a'), ('b'), ('c');"));
        model = std::make_unique<sql::EditableTableModel>();
        model->setTable(db, QStringLiteral("T"));
        view = std::make_unique<QTableView>();
        nav = std::make_unique<Nav>();
        nav->setModel(model.get());
        nav->setView(view.get());
    }
    void cleanup()
    {
        nav.reset();
        view.reset();
        model.reset();
        db.close();
    }

    void buttonsFollowTheState()
    {
        // first prior next last insert delete edit post cancel refresh
        QCOMPARE(enabled(), QStringLiteral("0000000000")); // nothing open
        QVERIFY(model->select());
        // At the first row, first and prior are off, and post and cancel stay off until a record
        // is edited.
        QCOMPARE(enabled(), QStringLiteral("0011111001"));
        nav->click(Nav::Last);
        QCOMPARE(enabled(), QStringLiteral("1100111001"));
        nav->click(Nav::Edit);
        // In Edit, post and cancel come on and edit goes off, while first and prior stay on from
        // the last row.
        QCOMPARE(enabled(), QStringLiteral("1100110111"));
        nav->click(Nav::Cancel);
        db.execute(QStringLiteral("DELETE FROM T"));
        nav->click(Nav::Refresh);
        // With no rows left after refresh, only insert and refresh remain enabled.
        QCOMPARE(enabled(), QStringLiteral("0000100001"));
        // A list with one caption still sets the first button's text.
        nav->setCaptions({QStringLiteral("第一条")});
        QCOMPARE(nav->button(Nav::First)->text(), QStringLiteral("第一条"));
    }

    void viewAndModelMoveTogether()
    {
        QVERIFY(model->select());
        QCOMPARE(view->currentIndex().row(), 0);
        nav->click(Nav::Next);
        QCOMPARE(view->currentIndex().row(), 1);
        view->setCurrentIndex(model->index(2, 0));
        QCOMPARE(model->currentRow(), 2);

        // A record that cannot be posted keeps both where they are.
        model->setBeforePost([](sql::EditableTableModel &) { return Decision::Abandon; });
        model->setValue(QStringLiteral("Name"), QStringLiteral("x"));
        view->setCurrentIndex(model->index(0, 0));
        QCOMPARE(model->currentRow(), 2);
        // The refused move is also undone in the view, which keeps its selection at row 2.
        QCOMPARE(view->currentIndex().row(), 2);
    }
};

// QTEST_MAIN creates a QApplication, which the QTableView and buttons need.
QTEST_MAIN(TestRecordNavigator)
#include "tst_sql_record_navigator.moc"
