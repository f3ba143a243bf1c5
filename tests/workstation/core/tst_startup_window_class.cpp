// On an X server (a private Xvfb the test starts; skipped where there is none), the class that
// a desktop groups the program's windows by follows the program's title: "Corvalen工作站" for
// the splash while the program starts, the login window's "Tessaly - 单机版" for every window
// shown after it.

#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "platform/ui/WindowClass.h"
#include "workstation/core/Program.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/UMain.h"
#include "workstation/core/USplash.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

// The X server of this test run, or none.
QProcess *g_server = nullptr;

bool startServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // A display number nobody holds: the lock files name the taken ones.
    for (int display = 140; display < 200; ++display) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            continue;
        auto *server = new QProcess;
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server->waitForStarted();
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        for (int i = 0; i < 100 && server->state() == QProcess::Running && !QFileInfo::exists(socket); ++i)
            QThread::msleep(50);
        if (server->state() == QProcess::Running && QFileInfo::exists(socket)) {
            g_server = server;
            qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
            qputenv("QT_QPA_PLATFORM", "xcb");
            return true;
        }
        server->kill();
        server->waitForFinished();
        delete server;
    }
    return false;
}

} // namespace

class TestStartupWindowClass : public QObject
{
    Q_OBJECT

private slots:
    void classFollowsTheProgramsTitle()
    {
        if (!g_server)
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

int main(int argc, char *argv[])
{
    if (!startServer())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestStartupWindowClass tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    if (g_server) {
        g_server->terminate();
        g_server->waitForFinished(5000);
        delete g_server;
    }
    return result;
}

#include "tst_startup_window_class.moc"
