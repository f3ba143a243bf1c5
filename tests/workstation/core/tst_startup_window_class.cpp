// On an X server (a private Xvfb the test starts; skipped where there is none), the class that
// a desktop groups the program's windows by follows the program's title: "Corvalen工作站" for
// the splash while the program starts, the login window's "Tessaly - 单机版" for every window
// shown after it.

#include "tests/support/FakeMessageService.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestFolder.h"
#include "platform/ui/WindowClass.h"
#include "workstation/core/Program.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/USplash.h"

#include <QApplication>
#include <QTest>

class TestStartupWindowClass : public QObject
{
    Q_OBJECT

private slots:
    void classFollowsTheProgramsTitle()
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

        TFrmSplash splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(ui::WindowClassOf(&splash), QStringLiteral("Corvalen工作站"));

        TFrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QCOMPARE(ui::WindowClassOf(&login), QStringLiteral("Tessaly - 单机版"));
        splash.close();

        TFrmMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(ui::WindowClassOf(&main), QStringLiteral("Tessaly - 单机版"));
        main.hide();
        login.hide();
    }
};

PRIVATE_X_TEST_MAIN(TestStartupWindowClass, QApplication)

#include "tst_startup_window_class.moc"
