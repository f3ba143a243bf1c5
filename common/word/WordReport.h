#pragma once

#include "common/printing/ReportPrinting.h"
#include "common/word/DocxFiller.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The Word report: a copy of the template RepMod/Word-n.docx (n = chosen images, at most 9)
// filled with the print row's values and the chosen pictures, opened in the desktop's word
// processor, and kept where the user chooses or thrown away.

inline constexpr int WordReportMaxPictures = 9;

// Word-0.docx … Word-9.docx; more than nine chosen images take Word-9.docx.
TemplateFamily WordTemplateFamily();

// The values for the template's placeholders from the print row (its first row, the report
// texts as plain text) and the chosen images' files in strip order (the first nine are read;
// one that cannot be read leaves its place empty). Findings and diagnosis are split over
// "{cssj}", "{cssj2}", … and "{csyj}", "{csyj2}", …; "{cssj2}"…"{cssj6}" and "{csyj2}"…"{csyj6}"
// that the text does not need, and "{pic1:img}"…"{pic9:img}" without a picture, are emptied.
word::DocxFill WordReportFill(const sql::ResultSet &printRow, const QStringList &chosenImages);
// The same for a template holding the placeholders given (DocxPlaceholders): a piece whose own
// placeholder the template lacks is added to the nearest one before it that it has, so that no
// part of the texts is lost to a template with fewer places than pieces.
word::DocxFill WordReportFill(const sql::ResultSet &printRow, const QStringList &chosenImages,
                              const QSet<QString> *templatePlaceholders);

// examination number + "(" + yyyyMMddhhmmsszzz + ").docx"; a number that is no safe file name
// gives "Word报告" in its place.
QString WordReportFileName(const QString &jcbh, const QDateTime &time);

struct WordReportRequest
{
    QString appDir;      // RepMod/ is here
    QString outputDir;   // the private temporary folder the document is made in
    QString jcbh;
    int selectedCount = 0;       // chosen images, missing files too: they choose the template
    sql::ResultSet printRow;
    QStringList chosenImages;    // chosen images' files in strip order
    // Where to keep the document: the path chosen, "" when the user cancelled.
    std::function<QString(const QString &suggestedName)> chooseSavePath;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// Makes the document, hands it to the desktop's word processor and asks whether to keep it.
// Yes: a copy goes where the user chooses (the word processor keeps its window: the program
// never closes what it did not start). Once it is kept there, or the user declined, the document
// in the temporary folder is deleted; it stays only when the user chose that very file, or when
// the copy failed (then it is the only one). Every failure is told in a message box. Returns the
// kept copy's path, or "".
QString RunWordReport(const WordReportRequest &request);
