/*
 * Reads the drop-down vocabularies from OtherParam. Each loader selects in rowid order, and
 * trimmedColumn trims every value. The defaults come back as "name=value" lines, which
 * DictDefaultValue later searches by prefix.
 */
#include "common/Dictionaries.h"

#include "platform/sql/Database.h"

namespace {

QStringList trimmedColumn(const sql::ResultSet &rows)
{
    QStringList items;
    items.reserve(rows.size());
    for (const QVariantList &row : rows.rows)
        items << row.at(0).toString().trimmed();
    return items;
}

} // namespace

QStringList LoadDictItems(sql::Database &db, const QString &dictName)
{
    return trimmedColumn(db.select(
        QStringLiteral("SELECT ParamValue FROM OtherParam WHERE ParamName = ? ORDER BY rowid"),
        {dictName}));
}

QStringList LoadDictItemsByDesc(sql::Database &db, const QString &dictName, const QString &desc)
{
    // A LIKE with a blank pattern would match only blank descriptions, so a blank desc falls back
    // to the whole dictionary.
    if (desc.trimmed().isEmpty())
        return LoadDictItems(db, dictName);
    return trimmedColumn(db.select(QStringLiteral("SELECT ParamValue FROM OtherParam WHERE "
                                                  "ParamDesc LIKE ? AND ParamName = ? ORDER BY rowid"),
                                   {desc, dictName}));
}

QStringList LoadDictDefaultValues(sql::Database &db)
{
    const sql::ResultSet rows = db.select(QStringLiteral(
        "SELECT ParamName, ParamValue FROM OtherParam WHERE IsDefault = '1' ORDER BY rowid"));
    QStringList lines;
    for (const QVariantList &row : rows.rows)
        lines << row.at(0).toString() + QLatin1Char('=') + row.at(1).toString().trimmed();
    return lines;
}

QString DictDefaultValue(const QStringList &defaults, const QString &dictName)
{
    // The "=" in the prefix keeps "Sex" from matching "SexType=x". The first matching line wins:
    // with {"Sex=M", "Sex=F"} the result is "M".
    const QString prefix = dictName + QLatin1Char('=');
    for (const QString &line : defaults)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}
