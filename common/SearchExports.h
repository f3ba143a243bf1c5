#pragma once

#include "platform/sql/ResultSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class SearchResultModel;

// The two exports of the search screen: the result list as a tab-separated table that a
// spreadsheet opens, and one examination as a folder with its images and a text file. Both are
// GB18030 text without byte-order mark, lines ended by CR LF.
namespace SearchExports {

// The list's 29 columns and captions, in order.
QStringList ListColumns();
QStringList ListCaptions();
// One line of the list: each value followed by a tab, then CR LF. A value's own tabs and line
// breaks become blanks, so that every record stays one row of the table. NULL is nothing.
QByteArray ListLine(const QVariantList &values);
// Writes the header and every row of the result (through a temporary file and a rename). False
// with the reason in error when the file cannot be written or a row cannot be read.
bool WritePatientList(const SearchResultModel &result, const QString &fileName,
                      QString *error = nullptr);

// How the single-examination text file differs between the screens that write it.
struct ExamTextStyle
{
    QString title;                                      // the program's title
    QString itemsLabel = QStringLiteral("检查项目：");  // label of jcxm
    bool withAdvice = true;                             // the section "建议："
};
// The text file "文字资料.txt" of one examination (all columns of its row).
QString ExamTextFileName();
QByteArray ExamText(const sql::ResultSet &record, const ExamTextStyle &style);
// A stored report text (rich or plain) as plain text, paragraphs separated by CR LF.
QString PlainReportText(const QString &stored);

// The name of an export folder must hold none of these nine characters, and no control character.
QString ForbiddenNameCharacters();
bool IsValidExportName(const QString &name);
// The prompt of the name dialog and the message when the name is refused.
QString NamePrompt();
QString NameRefused();
// name + "(" + yyyyMMddhhmmss + ")".
QString ExportFolderName(const QString &name, const QDateTime &when);

// Creates parentDir/folderName and copies every file of imageFolder into it (hidden files
// included, subfolders not, overwriting; a file that cannot be copied is passed over, and so is
// what a cut-off picture write left), then writes the text file. imageFolder may be empty. False
// with the reason in error when the folder or the text file cannot be written.
bool WriteExamFolder(const sql::ResultSet &record, const QString &imageFolder,
                     const QString &exportFolder, const ExamTextStyle &style,
                     QString *error = nullptr);

} // namespace SearchExports
