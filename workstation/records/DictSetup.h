#pragma once

#include <QList>
#include <QString>

namespace sql {
class Database;
}

// The dictionaries the maintenance screen offers, in the order of its list, each with the line
// that describes where its entries are used.
struct DictInfo
{
    QString name;
    QString description;
};
const QList<DictInfo> &FixedDictionaries();

// The requesting doctors' dictionary: its entries carry the doctor's department in ParamDesc.
inline QString RequestingDoctorDict()
{
    return QStringLiteral("申请医师");
}

// Makes the entry sID the one default of its dictionary: every other entry of the dictionary
// loses the mark in the same transaction. Throws sql::SqlError (and changes nothing) when sID is
// no stored entry of that dictionary.
void SetDictDefault(sql::Database &db, const QString &dictName, qint64 sID);
// Removes the default mark from every entry of the dictionary.
void ClearDictDefault(sql::Database &db, const QString &dictName);
