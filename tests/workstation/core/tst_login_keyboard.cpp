// Without a window manager (a private Xvfb; skipped where there is none) nothing gives a new
// window the keyboard: the login window takes it as it shows, and so does the main window the
// login opens, without a click. Keys are typed as a keyboard types them (XTEST), into whichever
// window holds the server's focus.

#include "tests/support/FakeMessageService.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/Program.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// X keysyms of the keys typed here.
constexpr uint32_t KeyReturn = 0xff0d, KeyF8 = 0xffc5;

bool typeText(const QString &text)
{
    for (const QChar c : text)
        if (!testing::PressKey(c.unicode()))
            return false;
    return true;
}

} // namespace

class TestLoginKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void windowsTakeTheKeyboardAsTheyShow()
    {
        if (!testing::TestXServer().running())
            QSKIP("no X server (Xvfb) to run on");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        folder.createBlankDatabase();
        PrepareTarnixApplication(*qApp);
        TDMMain dm;
        dm.DataModuleCreate();
        dm.ADOConMain.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm) "
                                             "VALUES ('20240314-000001', '1', '2024-03-14', '甲')"));

        std::unique_ptr<TFrmMain> main;
        TFrmLogin login;
        login.buildMainWindow = [&main] { main = std::make_unique<TFrmMain>(); };
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QTRY_COMPARE(testing::KeyboardFocusWindow(), uint32_t(login.winId()));

        // The name, Enter, the password, Enter: the user is logged in.
        login.scmbUserName->setFocus();
        QVERIFY(typeText(QStringLiteral("admin")));
        QVERIFY(testing::PressKey(KeyReturn));
        QTRY_COMPARE(QApplication::focusWidget(), login.sEdtPWD);
        QVERIFY(typeText(QStringLiteral("admin")));
        QVERIFY(testing::PressKey(KeyReturn));
        QTRY_VERIFY(main && main->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));

        // F8 on the main window opens the examination before the open one (here the only one).
        QTRY_COMPARE(testing::KeyboardFocusWindow(), uint32_t(main->winId()));
        QVERIFY(testing::PressKey(KeyF8));
        QTRY_COMPARE(main->FCurrentExamNo, QStringLiteral("20240314-000001"));
        main->hide();
    }
};

PRIVATE_X_TEST_MAIN(TestLoginKeyboard, QApplication)

#include "tst_login_keyboard.moc"
