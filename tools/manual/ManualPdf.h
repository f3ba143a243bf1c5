#pragma once

#include <QString>
#include <QStringList>

// Renders a manual written in Markdown to a PDF: a title page with the contents (each heading
// of the first two levels with its page), then the text with a page number at the foot of every
// page. Pictures named in the Markdown are looked up, in order, in `pictureDirs`, scaled down to
// the text width when wider. The text is drawn in the report faces when they are loaded, so
// the PDF's text can be searched and copied. Returns an empty string on success, else why not.
struct ManualPdfOptions
{
    QString markdownFile;
    QString pdfFile;
    QString title;
    QStringList pictureDirs;
};
QString WriteManualPdf(const ManualPdfOptions &options);

// The pictures a Markdown text names (![..](name)), in order, as written.
QStringList ManualPictures(const QString &markdown);
