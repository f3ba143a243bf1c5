/*
 * Calls BeginTarnix before the QApplication exists, then RunTarnix with the application and that
 * result.
 */
#include "workstation/core/Program.h"
#include "workstation/core/StartupDatabase.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const std::unique_ptr<MainDatabaseStart> database = BeginTarnix();
    QApplication app(argc, argv);
    return RunTarnix(app, *database);
}
