#pragma once

#include <QString>

class QTextCharFormat;
class QTextEdit;

// Editing commands on one report editor, apart from the panel that offers them.

// Where the first "___" placeholder starts in a document's plain text (QTextDocument::toPlainText,
// where a line break is one character, as it is in document positions); -1 when there is none.
int FindPlaceholder(const QString &plainText);

// Selects the first "___" of the editor (start and length 3); leaves the selection as it was
// when there is none. True when one was found.
bool SelectFirstPlaceholder(QTextEdit *editor);

// Replaces the editor's selection (or inserts at the caret) with plain text, which takes the
// format at the insertion point.
void ReplaceSelection(QTextEdit *editor, const QString &text);

enum class CharStyle { Bold, Italic, Underline };

bool HasCharStyle(const QTextCharFormat &format, CharStyle style);

// Turns one style bit of the selection (or of the text typed next) off when the selection has
// it, on otherwise; the other bits stay as they are. The selection's style is the style of its
// first character.
void ToggleCharStyle(QTextEdit *editor, CharStyle style);

// The point size a size list entry stands for: 14 when the text is not a positive number.
int FontSizeFromText(const QString &text);
