#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace sql {

// All rows of one query, read at once: the equivalent of a static cursor. Column look-up by
// name ignores case, as the stored column names are spelled in mixed case.
struct ResultSet
{
    QStringList columns;
    QList<QVariantList> rows;

    int size() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    int columnIndex(const QString &name) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVariant value(int row, const QString &column) const
    {
        const int c = columnIndex(column);
        return (c < 0 || row < 0 || row >= rows.size()) ? QVariant() : rows.at(row).at(c);
    }
};

} // namespace sql
