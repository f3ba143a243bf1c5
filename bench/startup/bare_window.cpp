// The yardstick of the start-up benchmark: a bare Qt widgets window of the login window's size,
// nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(460, 370);
    window.show();
    return app.exec();
}
