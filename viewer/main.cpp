#include "common/AppPaths.h"
#include "common/DatabaseFileCheck.h"
#include "common/Helpers.h"
#include "platform/report/ReportFonts.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/WindowClass.h"
#include "viewer/UDMMain.h"
#include "viewer/UMain.h"
#include "viewer/ViewerPaths.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStringEncoder>
#include <QTimer>

#include <cstdio>
#include <functional>

int main(int argc, char *argv[])
{
    BeginFontConfiguration();
    QApplication app(argc, argv);
    // A viewer asked to end (a logout, `kill`) leaves as if its window closed: its private
    // temporary folder goes with it.
    sys::ExitOnTerminationSignals();
    // The main window's showing would otherwise wait for the session bus.
    sys::ConnectSessionBusInBackground();
    // On a disc the viewer lives in viewer/ with its libraries, or in a temporary copy of that
    // folder; the disc's launcher names the folder that holds the examinations.
    const QStringList args = QCoreApplication::arguments();
    const QFileInfo cdFolder(args.size() > 1 ? args.at(1) : QString());
    SetAppDir(cdFolder.isDir() ? cdFolder.absoluteFilePath() : QCoreApplication::applicationDirPath());
    // The names the screens use for the report faces; the faces themselves (tens of megabytes of
    // outlines) are registered after the window's first paint, which draws nothing with them.
    InstallFontSubstitutionNames();
    FillFontDatabaseInBackground();
    InstallQtTranslations();
    ui::CentreDialogs();
    ui::KeepWindowClassWithApplicationName();

    if (!CheckDatabaseFile(ViewerDatabasePath(), ViewerAutoCopyPath(),
                           QString::fromUtf8(ViewerShortTitle) + QStringLiteral("确认信息")))
        return 0;

    QApplication::setApplicationName(QString::fromUtf8(ViewerApplicationTitle));
    TDMMain dataModule;
    // The window shows while the copy opens; the examinations follow when it is ready.
    dataModule.DataModuleCreateInBackground();
    TFrmMain window;
    window.setBeforeFirstShowing([cdFolder] {
        // The report faces lie with the disc's viewer, also when its code runs from a temporary
        // copy. On this thread, before anything draws with the names they stand in for.
        report::loadReportFonts(cdFolder.isDir() ? cdFolder.absoluteFilePath() + QStringLiteral("/viewer/fonts")
                                                 : QString());
    });
    // Without a window manager "maximised" means nothing; the screen's work area does.
    if (const QScreen *screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    // Without a window manager nothing else gives the window the keyboard.
    ui::TakeKeyboardWhenShown(&window);
    window.showMaximized();
    // A check that a bundle starts: once the window has opened its first examination (the
    // description, when the folder has one, closed), name it and end. The exports and the Word
    // report write GB18030 through ICU, whose tables the bundle keeps apart: a bundle that
    // cannot find them fails the check.
    std::function<void()> startCheck = [&app, &window, &startCheck] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
            QTimer::singleShot(0, &app, startCheck);
            return;
        }
        if (!window.firstShowingDone()) {
            QTimer::singleShot(10, &app, startCheck);
            return;
        }
        QStringEncoder gb18030("GB18030");
        if (!gb18030.isValid() ||
            QByteArray(gb18030.encode(QStringLiteral("中文"))) != "\xd6\xd0\xce\xc4") {
            std::fprintf(stderr, "no GB18030 converter: ICU's tables were not found\n");
            QCoreApplication::exit(2);
            return;
        }
        std::fprintf(stderr, "report fonts: %s\n", qPrintable(report::reportFontsFolder()));
        std::printf("started %s\n", qPrintable(window.FCurrentExamNo));
        std::fflush(stdout);
        // exit, not quit: quit would close the window, which asks for confirmation first.
        QCoreApplication::exit(0);
    };
    if (qEnvironmentVariableIsSet("VELTRIM_START_CHECK"))
        QTimer::singleShot(0, &app, startCheck);
    return app.exec();
}
