// Writes the databases an installer ships: a blank main database or the print scratch database.
//
//   tarnixdb blank <path>       new encrypted main database (fails if the file exists)
//   tarnixdb printtemp <path>   new plain print scratch database
//   tarnixdb printtemp-viewer <path>   the same with the viewer's twelve picture columns

#include "common/BlankDatabase.h"
#include "platform/sql/SqlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList kinds = {QStringLiteral("blank"), QStringLiteral("printtemp"),
                               QStringLiteral("printtemp-viewer")};
    if (args.size() != 3 || !kinds.contains(args.at(1))) {
        std::fprintf(stderr, "usage: tarnixdb blank|printtemp|printtemp-viewer <path>\n");
        return 2;
    }
    const QString path = args.at(2);
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        if (args.at(1) == QLatin1String("blank"))
            CreateBlankDatabase(path);
        else if (args.at(1) == QLatin1String("printtemp"))
            CreatePrintTempDatabase(path);
        else
            CreatePrintTempDatabase(path, ViewerPictureColumns);
    } catch (const sql::SqlError &e) {
        std::fprintf(stderr, "tarnixdb: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
