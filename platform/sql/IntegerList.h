#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sql {

// Keys as the text of an IN list ("1,2,3"). Only integers ever reach the text, which is why such
// a list may stand in a statement where a bound parameter cannot.
inline QString IntegerList(const QList<qint64> &keys)
{
    QStringList parts;
    parts.reserve(keys.size());
    for (qint64 key : keys)
        parts << QString::number(key);
    return parts.join(QLatin1Char(','));
}

} // namespace sql
