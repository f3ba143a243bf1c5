#include "workstation/core/Program.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "platform/report/ReportFonts.h"
#include "platform/system/SessionBus.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/WindowClass.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/StartupDatabase.h"
#include "workstation/core/ProgramObjects.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/USplash.h"

#include <QApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <memory>

#include <sys/stat.h>

namespace {

QString databasePath()
{
    return AppPath(QStringLiteral("DATA/DATA.qvd"));
}

QString copyPath()
{
    return AppPath(QStringLiteral("DATA/DBAutoBak.Bak"));
}

} // namespace

std::unique_ptr<MainDatabaseStart> BeginTarnix()
{
    // Nearly everything the workstation makes holds patient data (pictures, clips, databases,
    // reports, backups) and is its user's alone, whatever the session's umask; what is made for
    // others (the CD folder) sets its modes itself. Before any thread starts, as the umask is
    // the process's.
    ::umask(077);
    BeginFontConfiguration();
    // The application object does not exist yet; the kernel names the executable.
    SetAppDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    auto database = std::make_unique<MainDatabaseStart>(databasePath(), copyPath());
    database->begin();
    TFrmSplash::preparePicture();
    return database;
}

void PrepareTarnixApplication(QApplication &app)
{
    // The program's title while it starts; the login window names the program when it is made.
    QApplication::setApplicationName(QString::fromUtf8(StartingTitle));
    // The splash window's showing would otherwise wait for the session bus.
    sys::ConnectSessionBusInBackground();
    ui::CentreDialogs();
    ui::KeepWindowClassWithApplicationName();
    // Every window shows Chinese text: the font database is filled beside the splash window,
    // which shows none, at the priority of the windows, which wait for it.
    InstallFontSubstitutionNames();
    FillFontDatabaseInBackground();
    InstallQtTranslations();
    app.setQuitOnLastWindowClosed(false);
}

int RunTarnix(QApplication &app, MainDatabaseStart &database)
{
    SetAppDir(QCoreApplication::applicationDirPath());
    if (!CheckDatabaseFile(databasePath(), copyPath()))
        return 1;
    PrepareTarnixApplication(app);

    auto splash = std::make_unique<TFrmSplash>();
    // Qt draws a splash window as it shows it when the window system is quick to expose it;
    // drawing it again would only wait for the display to take the first picture.
    splash->show();
    if (!splash->painted())
        splash->repaint();
    QApplication::processEvents();

    ProgramObjects objects;
    objects.createBeforeLogin(database);

    // Out of sight before the login window shows; its picture and window buffer are freed once
    // the loop runs, so that the login window does not wait for them.
    splash->hide();
    splash.release()->deleteLater();
    objects.frmLogin->show();
    // The report faces (tens of megabytes of outlines) hold the font database while they are
    // registered: only once the login window has its fonts. Nothing before the main window draws
    // with "宋体" or "黑体", and building the main window waits for the faces.
    QThreadPool::globalInstance()->start([] { report::loadReportFonts(); });
    return RunProgramLoop();
}
