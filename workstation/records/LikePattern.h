#pragma once

#include <QString>

// A LIKE pattern (with ESCAPE '\') that finds the text anywhere; the text's own "%" and "_" are
// taken literally, so a name typed into a filter never acts as a wildcard.
inline QString ContainsLikePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
