/*
 * Exercises the user-management form TFrmUserMgr against a fresh blank-database fixture for each
 * test. init adds two users to whatever the blank database already holds, giving three rows, with
 * "admin" among them. Only 审核员 has the ShenHe flag set. The helpers read stored columns straight
 * from UserInfo, move the form's ADOTBUser record set to a named user, and type a user name into
 * the current row. Tests drive the form through its dbn1 navigator buttons, check boxes, list
 * items and pop-up actions. They then compare the stored columns with the messages captured by the
 * fixture's fake message service, whose queued answers settle the form's questions.
 */
#include "common/DbConstants.h"
#include "common/PasswordHash.h"
#include "platform/sql/Database.h"
#include "platform/ui/RecordNavigator.h"
#include "tests/support/BlankDbFixture.h"
#include "workstation/core/UUserMgr.h"
#include "workstation/core/UserRights.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using Nav = ui::RecordNavigator;

class TestUserMgr : public QObject
{
    Q_OBJECT

private:
    // Owns the database and the fake message service; it is rebuilt in init for every test, so no
    // test sees another's rows.
    std::unique_ptr<testing::BlankDbFixture> fixture;
    // Built on fixture->db, so it must be destroyed before the fixture, as cleanup does.
    std::unique_ptr<TFrmUserMgr> frm;

    testing::FakeMessageService &messages() { return fixture->messages(); }
    // The column name is spliced into the SQL in double quotes while the user name is bound as a
    // parameter, so callers may pass names such as F35 or JoinDate.
    QVariant column(const QString &user, const QString &name)
    {
        return fixture->db.scalar(
            QStringLiteral("SELECT \"%1\" FROM UserInfo WHERE UserName = ?").arg(name), {user});
    }
    int users()
    {
        return fixture->db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserInfo")).toInt();
    }
    // Every added user gets UserNo '9', the hash of "pw", F1 '1', F2 '0' and B1 '1'; F3 to F35 are
    // not listed and stay as the table leaves them, which is why F35 reads as NULL later.
    void addUser(const QString &name, const QString &manager, const QString &shenHe)
    {
        fixture->db.execute(
            QStringLiteral(
                "INSERT INTO UserInfo (UserNo, UserName, PWD, IsManager, ShenHe, F1, F2, B1)"
                " VALUES ('9', ?, ?, ?, ?, '1', '0', '1')"),
            {name, HashPassword(QStringLiteral("pw")), manager, shenHe});
    }
    // Scans the loaded rows linearly and returns setCurrentRow's result for the first matching
    // UserName, or false when no row matches.
    bool goTo(const QString &user)
    {
        for (int r = 0; r < frm->ADOTBUser.size(); ++r)
            if (frm->ADOTBUser.valueAt(r, QStringLiteral("UserName")).toString() == user)
                return frm->ADOTBUser.setCurrentRow(r);
        return false;
    }
    // Writes through the model index at the current row and the UserName view column, as an edit
    // in the grid would, so nothing reaches UserInfo until the row is posted.
    void typeUserName(const QString &name)
    {
        frm->ADOTBUser.setData(
            frm->ADOTBUser.index(frm->ADOTBUser.currentRow(),
                                 frm->ADOTBUser.viewColumn(QStringLiteral("UserName"))),
            name);
    }

private slots:
    void init()
    {
        fixture = std::make_unique<testing::BlankDbFixture>();
        // Users are inserted before the form is built, so the form's first load sees three rows.
        addUser(QStringLiteral("审核员"), QStringLiteral("0"), QStringLiteral("1"));
        addUser(QStringLiteral("普通"), QStringLiteral("0"), QStringLiteral("0"));
        frm = std::make_unique<TFrmUserMgr>(fixture->db);
        frm->show();
    }
    void cleanup()
    {
        // Resets the form first because it holds the fixture's database.
        frm.reset();
        fixture.reset();
    }

    void listsTheRightsInBarOrder()
    {
        // The list index is the right's number minus one: item 17 is F18 and item 30 is F31.
        QCOMPARE(UserRightNames.size(), 35);
        QCOMPARE(frm->cblPowerList->count(), 35);
        QCOMPARE(frm->cblPowerList->item(17)->text(), QStringLiteral("打印A4幅面报告")); // F18
        QCOMPARE(frm->cblPowerList->item(30)->text(), QStringLiteral("用户管理"));       // F31
        // The single advanced item follows column B1, as the later tests show.
        QCOMPARE(frm->cblADVPowerList->count(), 1);
        QCOMPARE(frm->ADOTBUser.size(), 3);
        QCOMPARE(frm->dbEdtPWD->maxLength(), 12);
    }

    // Waits for exposure so item geometry is real. It then requires each item's rect to lie inside
    // the viewport and counts the distinct left edges: exactly two means two columns.
    void everyRightIsInSightInTwoColumns()
    {
        QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        QListWidget *list = frm->cblPowerList;
        const QRect sight = list->viewport()->rect();
        QSet<int> columns;
        for (int k = 0; k < list->count(); ++k) {
            const QRect r = list->visualItemRect(list->item(k));
            QVERIFY2(sight.contains(r), qPrintable(list->item(k)->text()));
            columns.insert(r.left());
        }
        QCOMPARE(columns.size(), 2);
    }

    void rowShowsFlagsAndRightsButNoPassword()
    {
        QVERIFY(goTo(QStringLiteral("审核员")));
        QVERIFY(frm->cbShenHe->isChecked());
        QVERIFY(!frm->cbAdmin->isChecked());
        // From addUser: F1 '1' shows checked and F2 '0' unchecked, while F35 was never written and
        // still shows unchecked.
        QCOMPARE(frm->cblPowerList->item(0)->checkState(), Qt::Checked);
        QCOMPARE(frm->cblPowerList->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(frm->cblPowerList->item(34)->checkState(), Qt::Unchecked); // NULL
        QCOMPARE(frm->cblADVPowerList->item(0)->checkState(), Qt::Checked);
        // The stored hash is never loaded into the password box.
        QVERIFY(frm->dbEdtPWD->text().isEmpty());
        // Moving to a user without the approval right clears the box.
        QVERIFY(goTo(QStringLiteral("普通")));
        QVERIFY(!frm->cbShenHe->isChecked());
        QVERIFY(frm->dbEdtPWD->text().isEmpty());
        // Only moving between rows must not leave the record set in edit mode.
        QVERIFY(!frm->ADOTBUser.isEditing());
    }

    void postingWritesRightsFlagsDateAndHashedPassword()
    {
        // After Insert, ticking item 2 sets F3 and ticking item 34 sets F35, so the 35-character
        // rights string has '1' at positions 3 and 35 only.
        frm->dbn1->click(Nav::Insert);
        typeUserName(QStringLiteral("张三"));
        frm->cbShenHe->click();
        frm->cblPowerList->item(2)->setCheckState(Qt::Checked);
        frm->cblPowerList->item(34)->setCheckState(Qt::Checked);
        // Quotes and non-ASCII text check that the password reaches the hash intact and is never
        // stored in plain.
        const QString password = QStringLiteral("a'b\"中文12");
        frm->dbEdtPWD->setText(password);
        frm->dbn1->click(Nav::Post);
        // value(0) yields an empty message when nothing was shown, so the failure text is only
        // filled when a message exists.
        QVERIFY2(messages().shown.isEmpty(), qPrintable(messages().shown.value(0).text));
        QCOMPARE(users(), 4);
        const QString user = QStringLiteral("张三");
        QCOMPARE(column(user, QStringLiteral("IsManager")).toString(), QStringLiteral("0"));
        QCOMPARE(column(user, QStringLiteral("ShenHe")).toString(), QStringLiteral("1"));
        QString rights;
        for (int n = 1; n <= 35; ++n)
            rights += column(user, QStringLiteral("F%1").arg(n)).toString();
        QCOMPARE(rights, QStringLiteral("00100000000000000000000000000000001"));
        // A new row's B1 is stored as '0' because the advanced list was left unticked.
        QCOMPARE(column(user, QStringLiteral("B1")).toString(), QStringLiteral("0"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(column(user, QStringLiteral("JoinDate")).toString())
                    .hasMatch());
        const QString stored = column(user, QStringLiteral("PWD")).toString();
        QVERIFY(!stored.contains(QStringLiteral("中文")));
        QVERIFY(VerifyPassword(password, stored));
        // The box is emptied after posting, so a typed password never lingers on screen.
        QVERIFY(frm->dbEdtPWD->text().isEmpty());
    }

    void changesWithoutPasswordKeepIt()
    {
        const QString before = column(QStringLiteral("普通"), QStringLiteral("PWD")).toString();
        QVERIFY(goTo(QStringLiteral("普通")));
        frm->cbAdmin->click();
        // Leaving the row posts the change made through the check box.
        QVERIFY(goTo(QStringLiteral("审核员")));
        QCOMPARE(column(QStringLiteral("普通"), QStringLiteral("IsManager")).toString(),
                 QStringLiteral("1"));
        QCOMPARE(column(QStringLiteral("普通"), QStringLiteral("PWD")).toString(), before);
        // The pop-up commands act on the page on show.
        frm->xpPC1->setCurrentIndex(1);
        frm->miDeSel->trigger();
        frm->dbn1->click(Nav::Post);
        QCOMPARE(column(QStringLiteral("审核员"), QStringLiteral("B1")).toString(),
                 QStringLiteral("0"));
        QCOMPARE(column(QStringLiteral("审核员"), QStringLiteral("F1")).toString(),
                 QStringLiteral("1"));
        frm->xpPC1->setCurrentIndex(0);
        frm->miSelAll->trigger();
        frm->dbn1->click(Nav::Post);
        QCOMPARE(column(QStringLiteral("审核员"), QStringLiteral("F35")).toString(),
                 QStringLiteral("1"));
    }

    // A name taken on insert, a rename onto another user's name, and a name that is blank after
    // trimming.
    void refusedUserNames_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("name");
        QTest::newRow("new with a taken name") << true << QStringLiteral("admin");
        QTest::newRow("renamed to a taken name") << false << QStringLiteral("审核员");
        QTest::newRow("blank") << true << QStringLiteral("  ");
    }
    void refusedUserNames()
    {
        QFETCH(bool, newRow);
        QFETCH(QString, name);
        if (newRow)
            frm->dbn1->click(Nav::Insert);
        else
            QVERIFY(goTo(QStringLiteral("普通")));
        typeUserName(name);
        frm->dbn1->click(Nav::Post);
        // Each refusal shows one Info message and keeps the row in editing, so no row is added. A
        // taken name is still counted once and a blank one not at all.
        QCOMPARE(messages().shown.size(), 1);
        QCOMPARE(messages().shown.at(0).kind, ui::MessageKind::Info);
        QVERIFY(frm->ADOTBUser.isEditing()); // the user can correct the name
        QCOMPARE(users(), 3);
        QCOMPARE(
            fixture->db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM UserInfo WHERE UserName = ?"), {name})
                .toInt(),
            name.trimmed().isEmpty() ? 0 : 1);
    }

    // Both added users have IsManager '0', so admin starts as the only administrator.
    void lastAdministratorStays()
    {
        QVERIFY(goTo(QStringLiteral("admin")));
        // With no answer queued, the refusal must come before any question.
        frm->dbn1->click(Nav::Delete);
        QCOMPARE(messages().shown.size(), 1); // refused, without asking
        QCOMPARE(messages().shown.at(0).kind, ui::MessageKind::Info);
        QCOMPARE(users(), 3);
        // Unticking the last administrator is refused on Post with a second message, and the
        // stored flag stays '1'.
        frm->cbAdmin->click();
        frm->dbn1->click(Nav::Post);
        QCOMPARE(messages().shown.size(), 2);
        QCOMPARE(column(QStringLiteral("admin"), QStringLiteral("IsManager")).toString(),
                 QStringLiteral("1"));
        // Cancel drops the refused edit so that moving away does not post it.
        frm->dbn1->click(Nav::Cancel);

        // With a second administrator the first may go.
        QVERIFY(goTo(QStringLiteral("普通")));
        frm->cbAdmin->click();
        frm->dbn1->click(Nav::Post);
        QVERIFY(goTo(QStringLiteral("admin")));
        // Queued before the click because the delete question takes its answer from this queue.
        // The question's text is the prompt, two carriage returns, then the user name.
        messages().answers.enqueue(ui::Yes);
        frm->dbn1->click(Nav::Delete);
        QCOMPARE(messages().shown.last().text,
                 QStringLiteral("您真的要删除当前所选的用户吗？\r\radmin"));
        QCOMPARE(users(), 2);
    }

    // Only Yes deletes; No and Cancel both leave all three users.
    void deleteNeedsYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("remaining");
        QTest::newRow("yes") << int(ui::Yes) << 2;
        QTest::newRow("no") << int(ui::No) << 3;
        QTest::newRow("cancel") << int(ui::Cancel) << 3;
    }
    void deleteNeedsYes()
    {
        QFETCH(int, answer);
        QFETCH(int, remaining);
        QVERIFY(goTo(QStringLiteral("普通")));
        messages().answers.enqueue(answer);
        frm->dbn1->click(Nav::Delete);
        QCOMPARE(users(), remaining);
    }

    void reloadsWheneverShown()
    {
        // Hidden first so the rows added and changed here are only seen if showing the form
        // reloads them.
        frm->hide();
        addUser(QStringLiteral("新来的"), QStringLiteral("0"), QStringLiteral("0"));
        fixture->db.execute(
            QStringLiteral("UPDATE UserInfo SET ZhiCheng = '主任' WHERE UserName = '普通'"));
        // A zero-delay timer runs inside the event loop that showModalForUsers enters. The checks
        // therefore see the form as shown, and the lambda then clicks sbExit so the call returns.
        QTimer::singleShot(0, frm.get(), [this] {
            QCOMPARE(frm->ADOTBUser.size(), 4);
            QVERIFY(goTo(QStringLiteral("普通")));
            QCOMPARE(frm->ADOTBUser.value(QStringLiteral("ZhiCheng")).toString(),
                     QStringLiteral("主任"));
            frm->sbExit->click();
        });
        frm->showModalForUsers();
    }
};

QTEST_MAIN(TestUserMgr)
#include "tst_login_user_mgr.moc"
