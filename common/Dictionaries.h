#pragma once

#include <QStringList>

namespace sql {
class Database;
}

// The drop-down vocabularies of the examination record (table OtherParam, one row per entry,
// grouped by dictionary name).

// The entries of one dictionary, trimmed, in the order they were entered. Database errors reach
// the caller as sql::SqlError.
QStringList LoadDictItems(sql::Database &db, const QString &dictName);
// As LoadDictItems, but only the entries whose ParamDesc matches desc with LIKE (its wildcards
// stay wildcards); a blank desc gives the whole dictionary. Used for the requesting doctors of a
// department.
QStringList LoadDictItemsByDesc(sql::Database &db, const QString &dictName, const QString &desc);

// The default entries, one "name=value" line per dictionary whose entry is marked IsDefault "1".
// Values are trimmed like the pick lists, so a default always matches a pick-list entry.
QStringList LoadDictDefaultValues(sql::Database &db);
// The default value of a dictionary from such a list; "" when it has none.
QString DictDefaultValue(const QStringList &defaults, const QString &dictName);
