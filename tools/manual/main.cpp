// Renders a manual: manualpdf <manual.md> <out.pdf> <title> [picture folder...]
#include "tools/manual/ManualPdf.h"

#include <QGuiApplication>

#include <cstdio>

// Arguments from the fourth on are each taken as a picture folder, searched after the Markdown's
// own folder. Any failure is printed and gives exit code 1, and bad usage gives 2.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: manualpdf <manual.md> <out.pdf> <title> [picture folder...]\n");
        return 2;
    }
    ManualPdfOptions o;
    o.markdownFile = QString::fromLocal8Bit(argv[1]);
    o.pdfFile = QString::fromLocal8Bit(argv[2]);
    o.title = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i)
        o.pictureDirs << QString::fromLocal8Bit(argv[i]);
    // An empty result means the PDF was written. Any other text is the reason it was not.
    const QString error = WriteManualPdf(o);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "manualpdf: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
