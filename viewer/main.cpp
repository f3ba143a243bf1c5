#include "common/AppPaths.h"
#include "common/DatabaseFileCheck.h"
#include "common/Helpers.h"
#include "viewer/UDMMain.h"
#include "viewer/UMain.h"
#include "viewer/ViewerPaths.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetAppDir(QCoreApplication::applicationDirPath());
    InstallFontSubstitutions();
    InstallQtTranslations();

    if (!CheckDatabaseFile(ViewerDatabasePath(), ViewerAutoCopyPath(),
                           QString::fromUtf8(ViewerShortTitle) + QStringLiteral("确认信息")))
        return 0;

    QApplication::setApplicationName(QString::fromUtf8(ViewerApplicationTitle));
    TDMMain dataModule;
    dataModule.DataModuleCreate();
    TFrmMain window;
    // Without a window manager "maximised" means nothing; the screen's work area does.
    if (const QScreen *screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
