// wordtemplategen <RepMod folder>
// Writes the starter Word report templates Word-0.docx … Word-9.docx into the folder
// (resources/install/RepMod in the source tree).

#include "common/templates/WordTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

// Writes each file of the starter Word template map under its key, stopping with 1 at the first
// failure.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Exactly one argument is accepted, and one starting with '-' is refused, so an option is
    // never taken as the folder.
    if (args.size() != 2 || args.at(1).startsWith(u'-')) {
        err << "usage: wordtemplategen <RepMod folder>\n";
        return 2;
    }
    const QDir dir(args.at(1));
    if (!QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    const QMap<QString, QByteArray> files = starter::wordTemplateFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        QSaveFile f(dir.filePath(it.key()));
        // The target is replaced only when the whole write and the commit succeed.
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) < 0 || !f.commit()) {
            err << "cannot write " << f.fileName() << "\n";
            return 1;
        }
    }
    return 0;
}
