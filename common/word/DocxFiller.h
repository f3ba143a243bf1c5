#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <stdexcept>
#include <utility>

// Fills the placeholders of a word-processor document (.docx): texts and pictures, in the main
// text and in the headers and footers.
namespace word {

// A document that cannot be read as .docx (not a zip, no main text, XML that does not parse).
class DocxError : public std::runtime_error
{
public:
    explicit DocxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct DocxFill
{
    // Placeholder ("{xm}") → text. The marker "^p" in a text becomes a line break.
    QList<std::pair<QString, QString>> texts;
    // Placeholder ("{pic1:img}") → the picture file's bytes; bytes that are no picture insert
    // nothing.
    QList<std::pair<QString, QByteArray>> pictures;
};

// The document with every placeholder replaced. Placeholders are found without regard to letter
// case, only as whole words (no letter, digit or "_" right before or after), also when the word
// processor has split them over several runs of text, and all in one pass: a replacement is
// never searched again, so a value that looks like a placeholder stays as it is. Each occurrence
// is replaced. A picture is scaled down to the width of its table cell (else the page's text
// width), keeping its proportions. Members other than the text parts are copied unchanged.
QByteArray FillDocx(const QByteArray &docx, const DocxFill &fill);

// The placeholders ("{...}", in lower case) the document holds where FillDocx finds them: as whole
// words in the main text, headers and footers, also when split over runs.
QSet<QString> DocxPlaceholders(const QByteArray &docx);

} // namespace word
