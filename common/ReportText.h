#pragma once

#include <QString>

class QTextDocument;
class QTextEdit;

// How the report texts of an examination (findings, diagnosis, advice) are stored: Qt rich-text
// HTML, and for findings and diagnosis also a plain copy that the text search reads.

// The HTML of a document, or '' when its plain text is empty (so an emptied editor stores
// nothing, not an HTML skeleton). For an editor showing a shortened text (below), the text it
// was loaded from.
QString StoredRichText(const QTextDocument &doc);

// The plain text of a document as the search and the template drafts expect it: each paragraph
// followed by a carriage return and a line feed; '' when the document is empty. For an editor
// showing a shortened text, that of the text it was loaded from.
QString StoredPlainText(const QTextDocument &doc);

// Shows a stored report text in an editor: '' empties it, HTML is shown as rich text, anything
// else (text written by older tools) as plain text. A missing editor is passed over.
//
// Laying a paragraph out costs time that grows with its length, and with the square of the
// length of a word that must be broken across lines: a text that no report holds (a whole
// paragraph of one word from a damaged or crafted file) would freeze the window. So a word
// longer than ReportWordWrapLimit characters makes the editor wrap at any character, which
// changes nothing in the text; and a text longer than ReportShownLimit characters is shown
// shortened, with a note at its end, in a read-only editor, while the stored text itself stays
// what StoredRichText and StoredPlainText give back, so saving the examination keeps it whole.
void LoadStoredRichText(QTextEdit *editor, const QString &stored);

inline constexpr int ReportWordWrapLimit = 1000;
inline constexpr int ReportShownLimit = 100000;

// The five report columns of an examination row.
struct ReportTexts
{
    QString cssj;    // findings, rich text
    QString csyj;    // diagnosis, rich text
    QString JianYi;  // advice, rich text
    QString cssjTxt; // findings, plain copy
    QString csyjTxt; // diagnosis, plain copy
};
