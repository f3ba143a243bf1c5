/*
 * Editing helpers on a QTextEdit: finding and selecting a placeholder, plain insertion, toggling
 * one style judged by the first selected character, and parsing a size.
 */
#include "workstation/reports/ReportEditing.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

const QString kPlaceholder = QStringLiteral("___");

QTextCharFormat selectionStyle(QTextEdit *editor)
{
    const QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection())
        return editor->currentCharFormat();
    // A cursor reports the format of the character before its position.
    QTextCursor first(editor->document());
    // One past the start: a selection over 5..9 reads the format at position 6, which is that of
    // character 5.
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

} // namespace

int FindPlaceholder(const QString &plainText)
{
    return plainText.indexOf(kPlaceholder);
}

bool SelectFirstPlaceholder(QTextEdit *editor)
{
    const int start = FindPlaceholder(editor->document()->toPlainText());
    if (start < 0)
        return false;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start);
    // Anchored at the start and moved with KeepAnchor, so the three characters are selected.
    cursor.setPosition(start + kPlaceholder.size(), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    return true;
}

void ReplaceSelection(QTextEdit *editor, const QString &text)
{
    editor->insertPlainText(text);
}

bool HasCharStyle(const QTextCharFormat &format, CharStyle style)
{
    switch (style) {
    case CharStyle::Bold:
        // Any weight above Normal, such as DemiBold, counts as bold.
        return format.fontWeight() > QFont::Normal;
    case CharStyle::Italic:
        return format.fontItalic();
    case CharStyle::Underline:
        return format.fontUnderline();
    }
    // Reached only for a value outside the enum.
    return false;
}

void ToggleCharStyle(QTextEdit *editor, CharStyle style)
{
    const bool on = !HasCharStyle(selectionStyle(editor), style);
    QTextCharFormat change;
    switch (style) {
    case CharStyle::Bold:
        change.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case CharStyle::Italic:
        change.setFontItalic(on);
        break;
    case CharStyle::Underline:
        change.setFontUnderline(on);
        break;
    }
    editor->mergeCurrentCharFormat(change);
}

int FontSizeFromText(const QString &text)
{
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    // For example, " 12 " gives 12, while "abc", "0" and "-3" give 14.
    return ok && size > 0 ? size : 14;
}
