#include "workstation/core/Program.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "platform/report/ReportFonts.h"
#include "platform/ui/DialogFrame.h"
#include "workstation/core/Shutdown.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/StartupDatabase.h"
#include "workstation/core/ProgramObjects.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/ULogin.h"
#include "workstation/core/USplash.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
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
    // The application object does not exist yet; the kernel names the executable.
    SetAppDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    auto database = std::make_unique<MainDatabaseStart>(databasePath(), copyPath());
    database->begin();
    return database;
}

void PrepareTarnixApplication(QApplication &app)
{
    // The program's title while it starts; the login window names the program when it is made.
    QApplication::setApplicationName(QString::fromUtf8(StartingTitle));
    ui::CentreDialogs();
    // Every window shows Chinese text. The report faces (tens of megabytes of outlines) are
    // registered and the font database filled on a worker thread while the splash and the login
    // window are built; nothing before the main window draws with "宋体" or "黑体", and building
    // the main window waits for the faces.
    InstallFontSubstitutionNames();
    QThreadPool::globalInstance()->start([] {
        report::loadReportFonts();
        QFontMetrics(QFont(QStringLiteral("黑体"))).height();
    });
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
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    ProgramObjects objects;
    objects.createBeforeLogin(database);

    splash.reset();
    objects.frmLogin->show();
    return RunProgramLoop();
}
