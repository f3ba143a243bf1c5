/*
 * Thin query wrappers over PartParamList; database errors are not caught here and reach the
 * caller.
 */
#include "workstation/reports/PartPhrases.h"

#include "platform/sql/Database.h"

namespace {

// Column 0 of each row as text; a null value becomes an empty string.
QStringList column(const sql::ResultSet &rows)
{
    QStringList values;
    for (const QVariantList &row : rows.rows)
        values << row.at(0).toString();
    return values;
}

} // namespace

QStringList LoadPartNames(sql::Database &db)
{
    // GROUP BY gives each name once, however many phrase rows it has.
    return column(db.select(QStringLiteral(
        "SELECT ParamName FROM PartParamList GROUP BY ParamName ORDER BY ParamName")));
}

QStringList LoadPartPhrases(sql::Database &db, const QString &kind, const QString &item)
{
    return column(db.select(QStringLiteral("SELECT ParamValue FROM PartParamList WHERE ParamType = ?"
                                           " AND ParamName = ? ORDER BY SortNo, ParamValue"),
                            {kind, item}));
}

void AddPartItem(sql::Database &db, const QString &item, const QString &kind)
{
    // This empty ParamValue row is why an item's phrase list holds an empty entry.
    db.execute(QStringLiteral("INSERT INTO PartParamList (ParamName, ParamValue, ParamType) VALUES (?, '', ?)"),
               {item, kind});
}

void DeletePartItem(sql::Database &db, const QString &item)
{
    db.execute(QStringLiteral("DELETE FROM PartParamList WHERE ParamName = ?"), {item});
}

QString PartHeading(const QString &item)
{
    return item + QStringLiteral("：");
}
