#pragma once

#include <QString>
#include <QStringList>

// The report texts as the Word report puts them into its placeholders. A placeholder takes a
// piece of at most 240 bytes (GB18030); longer texts continue in the numbered placeholders
// "{cssj2}", "{cssj3}", … that a template lays out one after another.

inline constexpr int WordPieceBytes = 240;

// Splits text into pieces of at most n bytes in GB18030, never inside a character and never
// inside the line-break marker "^p" (either case of p). A text of exactly n bytes stays one
// piece. An empty text, or n below 10, gives no piece.
QStringList SplitText(const QString &text, int n);

// The findings as the Word report shows them: trimmed, without spaces (ASCII and full-width),
// each line break turned into the marker "^p".
QString WordFindingsText(const QString &plainText);
// The diagnosis: trimmed, each line break turned into "^p"; spaces stay.
QString WordDiagnosisText(const QString &plainText);
