#include "common/AppPaths.h"
#include "common/Helpers.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetAppDir(QCoreApplication::applicationDirPath());
    InstallFontSubstitutions();
    InstallQtTranslations();
    QLabel window(QStringLiteral("Veltrim"));
    window.setWindowTitle(QStringLiteral("Veltrim"));
    window.setMinimumSize(640, 480);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
