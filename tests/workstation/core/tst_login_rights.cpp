/*
 * Tests login, user rights and password change, each on a blank database. Workstation creates the
 * data module and a non-manager user "nurse" with staff number N-7; start() then builds the login
 * and main windows, so any database change made before start() is what the windows read. press()
 * fills name and password and clicks OK, and every shown message is recorded in services.messages
 * for the checks. The destructor tears down main window, login and data module in that order.
 */
#include "common/PasswordHash.h"
#include "common/Services.h"
#include "platform/sql/Database.h"
#include "platform/system/InputMethodService.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/UChgPWD.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/UserRights.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Gives the login's input-method list fixed entries, so the checks do not depend on what the
// machine has installed.
class FakeInputMethods final : public sys::InputMethodService
{
public:
    QStringList installed() override { return {QStringLiteral("拼音"), QStringLiteral("五笔")}; }
    QString defaultMethod() override { return QStringLiteral("键盘"); }
    void activate(const QString &) override {}
};

const QString WrongLogin = QStringLiteral("用户名或密码错误！");

// A workstation started on a blank database, with the data module, the login and the main window.
struct Workstation
{
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    FakeInputMethods ime;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmLogin> login;
    std::unique_ptr<TFrmMain> main;

    Workstation()
    {
        folder.createBlankDatabase();
        // Set before the data module and windows are created, so the login window uses these
        // methods.
        Services().inputMethods = &ime;
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        addUser(QStringLiteral("nurse"), QStringLiteral("N-7"), QStringLiteral("pw"), QStringLiteral("0"));
    }
    // Windows go before the data module whose database they use.
    ~Workstation()
    {
        main.reset();
        login.reset();
        dm.reset();
    }
    void start()
    {
        login = std::make_unique<TFrmLogin>();
        main = std::make_unique<TFrmMain>();
    }
    sql::Database &db() { return dm->ADOConMain; }
    void addUser(const QString &name, const QString &no, const QString &password, const QString &manager)
    {
        // The password is stored hashed; each added user gets rights F1, F18 and F31 set to '1'
        // and nothing else.
        db().execute(QStringLiteral("INSERT INTO UserInfo (UserNo, UserName, PWD, IsManager, F1, F18, F31) "
                                    "VALUES (?, ?, ?, ?, '1', '1', '1')"),
                     {no, name, HashPassword(password), manager});
    }
    void press(const QString &name, const QString &password)
    {
        login->scmbUserName->setEditText(name);
        login->sEdtPWD->setText(password);
        login->btnOK->click();
    }
};

} // namespace

class TestLoginRights : public QObject
{
    Q_OBJECT

private slots:
    void failedLogins_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "admin" << "wrong";
        QTest::newRow("password case counts") << "admin" << "ADMIN";
        QTest::newRow("unknown name") << "nobody" << "admin";
        // The trailing blank is not trimmed, so the name does not match.
        QTest::newRow("blanks in the name count") << "admin " << "admin";
        // The empty password must not be accepted against the stored hash.
        QTest::newRow("the stored hash is no password") << "admin" << "";
    }
    void failedLogins()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        Workstation w;
        w.start();
        // Counts the login giving up after too many failures.
        QSignalSpy ended(w.login.get(), &TFrmLogin::closedByUser);
        w.press(name, password);
        w.press(name, password);
        // The first two failures show a message each; the third closes the login without a third
        // message and the main window stays hidden.
        QCOMPARE(w.services.messages.shown.size(), 2);
        QCOMPARE(w.services.messages.shown[1].text, WrongLogin);
        QCOMPARE(ended.size(), 0);
        w.press(name, password);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(w.services.messages.shown.size(), 2);
        QVERIFY(w.main->isHidden());
    }

    void thirdPressMayStillLogIn()
    {
        Workstation w;
        w.start();
        QSignalSpy ended(w.login.get(), &TFrmLogin::closedByUser);
        w.press(QStringLiteral("admin"), QStringLiteral("x"));
        w.press(QStringLiteral("admin"), QStringLiteral("y"));
        // Two failures do not block a correct third attempt.
        w.press(QStringLiteral("nurse"), QStringLiteral("pw"));
        QCOMPARE(ended.size(), 0);
        QVERIFY(w.login->isHidden());
        QVERIFY(w.main->isVisible());
        QCOMPARE(w.main->FCurrentUserName, QStringLiteral("nurse"));
        QCOMPARE(w.main->FCurrentUserIsManager, QStringLiteral("0"));
        // FCurrentUserPWD holds the hash, so it is checked with VerifyPassword rather than
        // compared.
        QVERIFY(VerifyPassword(QStringLiteral("pw"), w.main->FCurrentUserPWD));
    }

    void favouriteInputMethodIsStoredEvenWhenNone()
    {
        Workstation w;
        // Written before start() so the login window selects it.
        w.db().execute(QStringLiteral("UPDATE SysParam SET ParamValue = '五笔' WHERE ParamName = 'FavorIME'"));
        w.start();
        QCOMPARE(w.login->scmbFavorIME->currentText(), QStringLiteral("五笔"));
        QCOMPARE(w.login->scmbFavorIME->itemText(0), QStringLiteral("不设置"));
        // Choosing index 0 stores its text "不设置" in the database and the global FavorIMEName
        // alike.
        w.login->scmbFavorIME->setCurrentIndex(0);
        w.press(QStringLiteral("admin"), QStringLiteral("admin"));
        QCOMPARE(ReadSysParam(QStringLiteral("FavorIME")), QStringLiteral("不设置"));
        QCOMPARE(FavorIMEName, QStringLiteral("不设置"));
    }

    // A user who types the whole login at once, as the window comes up: Enter in the name box
    // goes on to the password whether or not the name is in the box's list, which is still empty
    // while the database opens.
    void typedLoginWhateverTheNameListHolds_data()
    {
        QTest::addColumn<bool>("listLoaded");
        QTest::newRow("name listed") << true;
        QTest::newRow("list not loaded yet") << false;
    }
    void typedLoginWhateverTheNameListHolds()
    {
        QFETCH(bool, listLoaded);
        Workstation w;
        w.start();
        // An empty name list stands for the list not yet filled while the database opens.
        if (!listLoaded)
            w.login->scmbUserName->clear();
        w.login->show();
        QVERIFY(QTest::qWaitForWindowActive(w.login.get()));
        w.login->scmbUserName->setFocus();
        const auto type = [](const QString &text) {
            // toLatin1 is enough because only ASCII names are typed here.
            for (const QChar c : text)
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        type(QStringLiteral("admin"));
        QCOMPARE(QApplication::focusWidget(), w.login->sEdtPWD);
        type(QStringLiteral("admin"));
        QVERIFY(w.main->isVisible());
        QCOMPARE(w.main->FCurrentUserName, QStringLiteral("admin"));
    }

    void staffNumberLookUp()
    {
        Workstation w;
        w.start();
        // Enter in the staff-number box fills in the matching name and enables OK; an unknown
        // number shows exactly one message.
        w.login->sEdtUserNo->setText(QStringLiteral("N-7"));
        QTest::keyClick(w.login->sEdtUserNo, Qt::Key_Return);
        QCOMPARE(w.login->scmbUserName->currentText(), QStringLiteral("nurse"));
        QVERIFY(w.login->btnOK->isEnabled());
        w.login->sEdtUserNo->setText(QStringLiteral("N-8"));
        QTest::keyClick(w.login->sEdtUserNo, Qt::Key_Return);
        QCOMPARE(w.services.messages.shown.size(), 1);
        QCOMPARE(w.services.messages.shown[0].text, QStringLiteral("错误，没有查询到工号对应的用户名！"));
    }

    void userNamesInTableOrder()
    {
        Workstation w;
        // "aaa" is added after admin and nurse, so it comes third, proving the list keeps table
        // order rather than sorting; OK starts disabled.
        w.addUser(QStringLiteral("aaa"), QString(), QStringLiteral("1"), QStringLiteral("0"));
        w.start();
        QCOMPARE(w.login->scmbUserName->count(), 3);
        QCOMPARE(w.login->scmbUserName->itemText(0), QStringLiteral("admin"));
        QCOMPARE(w.login->scmbUserName->itemText(2), QStringLiteral("aaa"));
        QVERIFY(!w.login->btnOK->isEnabled());
    }

    void rights_data()
    {
        QTest::addColumn<QVariant>("f18");
        QTest::addColumn<QString>("isManager");
        QTest::addColumn<QVariant>("f31");
        QTest::addColumn<bool>("printVisible");
        QTest::addColumn<bool>("userMgrVisible");
        // Only exactly "1" in F18 shows the print button: NULL, empty, "0" and " 1" all hide it.
        // The user-manager button follows IsManager in every row, whatever F31 holds.
        QTest::newRow("granted") << QVariant("1") << "0" << QVariant("1") << true << false;
        QTest::newRow("NULL hides") << QVariant() << "0" << QVariant("1") << false << false;
        QTest::newRow("empty hides") << QVariant("") << "1" << QVariant("0") << false << true;
        QTest::newRow("0 hides") << QVariant("0") << "1" << QVariant() << false << true;
        QTest::newRow("blank 1 hides") << QVariant(" 1") << "0" << QVariant("1") << false << false;
    }
    void rights()
    {
        QFETCH(QVariant, f18);
        QFETCH(QString, isManager);
        QFETCH(QVariant, f31);
        QFETCH(bool, printVisible);
        QFETCH(bool, userMgrVisible);
        Workstation w;
        w.db().execute(QStringLiteral("UPDATE UserInfo SET F18 = ?, F31 = ?, IsManager = ? WHERE UserName = 'nurse'"),
                       {f18, f31, isManager});
        w.start();
        w.main->ApplyUserRights(QStringLiteral("nurse"));
        QCOMPARE(!w.main->mxbPrintA4->isHidden(), printVisible);
        QCOMPARE(!w.main->mxUserMgr->isHidden(), userMgrVisible);
        QVERIFY(!w.main->mxbOpenPatient->isHidden()); // F1 = '1'
        // addUser never sets F35, so the About button stays hidden.
        QVERIFY(w.main->mxbAbout->isHidden());        // F35 never set
    }

    void unknownUserSeesNothing()
    {
        Workstation w;
        w.start();
        w.main->ApplyUserRights(QStringLiteral("admin"));
        QVERIFY(!w.main->mxbAbout->isHidden());
        // A name not in the table hides every command button, including those shown for admin just
        // before.
        w.main->ApplyUserRights(QStringLiteral("gone"));
        for (QToolButton *b : w.main->commandButtons())
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
    }

    void f4DoesNothingWithoutTheRight()
    {
        Workstation w;
        w.db().execute(QStringLiteral("UPDATE UserInfo SET F18 = '0' WHERE UserName = 'nurse'"));
        w.start();
        int runs = 0;
        // Counts clicks on the print button to see whether F4 triggers it.
        connect(w.main->mxbPrintA4, &QToolButton::clicked, [&] { ++runs; });
        w.main->ApplyUserRights(QStringLiteral("admin"));
        // F4 triggers print for admin but Shift+F4 does not; after switching to nurse with F18 =
        // '0', F4 does nothing.
        QTest::keyClick(w.main.get(), Qt::Key_F4);
        QCOMPARE(runs, 1);
        QTest::keyClick(w.main.get(), Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(runs, 1);
        w.main->ApplyUserRights(QStringLiteral("nurse"));
        QTest::keyClick(w.main.get(), Qt::Key_F4);
        QCOMPARE(runs, 1);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("new1");
        QTest::addColumn<QString>("new2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");
        QTest::newRow("wrong old") << "PW" << "n" << "n" << "您输入的原密码错误，请重新输入！" << false;
        QTest::newRow("mismatch") << "pw" << "n1" << "n2" << "您两次输入的密码不一致，请重新输入！" << false;
        QTest::newRow("quote and CJK") << "pw" << "o'k 密码" << "o'k 密码"
                                       << "密码修改成功，请您牢记新密码，以便能正常进入系统！" << true;
    }
    void passwordChange()
    {
        QFETCH(QString, old);
        QFETCH(QString, new1);
        QFETCH(QString, new2);
        QFETCH(QString, message);
        QFETCH(bool, changed);
        Workstation w;
        // A second user of the same name must not be touched: the change goes by the row's key.
        w.addUser(QStringLiteral("nurse"), QString(), QStringLiteral("other"), QStringLiteral("0"));
        w.start();
        w.press(QStringLiteral("nurse"), QStringLiteral("pw"));
        TFrmChgPWD dialog(w.main.get());
        QCOMPARE(dialog.EdtUserName->text(), QStringLiteral("nurse"));
        QVERIFY(dialog.btnOK->isEnabled());
        dialog.EdtPWD->setText(old);
        dialog.EdtPWD1->setText(new1);
        dialog.EdtPWD2->setText(new2);
        dialog.btnOK->click();
        QCOMPARE(w.services.messages.shown.size(), 1);
        QCOMPARE(w.services.messages.shown[0].text, message);
        QCOMPARE(dialog.result(), changed ? int(QDialog::Accepted) : int(QDialog::Rejected));

        const sql::ResultSet rows = w.db().select(
            QStringLiteral("SELECT PWD FROM UserInfo WHERE UserName = 'nurse' ORDER BY rowid"));
        QCOMPARE(VerifyPassword(changed ? new1 : QStringLiteral("pw"), rows.value(0, "PWD").toString()), true);
        QVERIFY(VerifyPassword(QStringLiteral("other"), rows.value(1, "PWD").toString()));
        // The main window's hash follows the row whether or not the change went through.
        QCOMPARE(w.main->FCurrentUserPWD, rows.value(0, "PWD").toString());
        if (!changed)
            return;
        // The next login needs the new password.
        TFrmLogin again;
        again.scmbUserName->setEditText(QStringLiteral("nurse"));
        again.sEdtPWD->setText(new1);
        QSignalSpy ended(&again, &TFrmLogin::closedByUser);
        // The main window is hidden first, so its being visible after OK proves the new login
        // showed it.
        w.main->hide();
        again.btnOK->click();
        QVERIFY(again.isHidden());
        QVERIFY(w.main->isVisible());
    }

    void passwordLimit()
    {
        QCOMPARE(PasswordMaxLength, 12);
        Workstation w;
        w.start();
        QCOMPARE(w.login->sEdtPWD->maxLength(), 12);
        UserDirectory users(w.db());
        const qint64 row = users.findByName(QStringLiteral("nurse"))->rowId;
        // A 13-character password exceeds the limit of 12, reports TooLong and leaves the old hash
        // in place.
        QCOMPARE(PasswordChange::apply(users, row, QStringLiteral("pw"), QString(13, 'x'), QString(13, 'x'), nullptr),
                 PasswordChange::Outcome::TooLong);
        QVERIFY(VerifyPassword(QStringLiteral("pw"), *users.passwordHash(row)));
        // A row deleted meanwhile is a failure, never a success.
        w.db().execute(QStringLiteral("DELETE FROM UserInfo WHERE rowid = ?"), {row});
        // Once the row is deleted the old password can no longer be checked, so the result is
        // WrongOldPassword.
        QCOMPARE(PasswordChange::apply(users, row, QStringLiteral("pw"), QStringLiteral("a"), QStringLiteral("a"), nullptr),
                 PasswordChange::Outcome::WrongOldPassword);
    }
};

QTEST_MAIN(TestLoginRights)
#include "tst_login_rights.moc"
