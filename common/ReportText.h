#pragma once

#include <QString>

class QTextDocument;
class QTextEdit;

// How the report texts of an examination (findings, diagnosis, advice) are stored: Qt rich-text
// HTML, and for findings and diagnosis also a plain copy that the text search reads.

// The HTML of a document, or '' when its plain text is empty (so an emptied editor stores
// nothing, not an HTML skeleton).
QString StoredRichText(const QTextDocument &doc);

// The plain text of a document as the search and the template drafts expect it: each paragraph
// followed by a carriage return and a line feed; '' when the document is empty.
QString StoredPlainText(const QTextDocument &doc);

// Shows a stored report text in an editor: '' empties it, HTML is shown as rich text, anything
// else (text written by older tools) as plain text. A missing editor is passed over.
void LoadStoredRichText(QTextEdit *editor, const QString &stored);

// The five report columns of an examination row.
struct ReportTexts
{
    QString cssj;    // findings, rich text
    QString csyj;    // diagnosis, rich text
    QString JianYi;  // advice, rich text
    QString cssjTxt; // findings, plain copy
    QString csyjTxt; // diagnosis, plain copy
};
