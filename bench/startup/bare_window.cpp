// The yardstick of the start-up benchmarks: a bare Qt widgets window, nothing else. Of the login
// window's size, or with --maximised filling the screen's work area and shown maximised, as the
// viewer's main window is.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--maximised"))) {
        if (const QScreen *screen = window.screen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
    } else {
        window.resize(460, 370);
        window.show();
    }
    return app.exec();
}
