/*
 * Finds patients in the hospital table `customer` whose archivesnum starts with the trimmed
 * keyword, and maps each row to a HisPatient whose visit kind is always "体检".
 */
#include "workstation/exchange/PatientSource.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

bool SqlPatientSource::connected() const
{
    return m_db.isOpen();
}

QList<HisPatient> SqlPatientSource::search(const QString &keyword)
{
    QString pattern = keyword.trimmed();
    // The backslash is escaped first, so the escapes added for '%' and '_' are not doubled: "a_1"
    // becomes "a\_1".
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    // The trailing '%' makes this a prefix match, so an empty keyword matches every row.
    pattern += QLatin1Char('%');
    const sql::ResultSet rows = m_db.select(QStringLiteral("SELECT '体检' AS ZB, archivesnum AS ZBH, Name AS PName, "
                                          "trim(Sex) AS Sex, Age FROM customer "
                                          "WHERE archivesnum LIKE ? ESCAPE '\\'"),
                           {pattern});
    QList<HisPatient> patients;
    for (int r = 0; r < rows.size(); ++r) {
        auto text = [&](const char *c) { return rows.value(r, QLatin1String(c)).toString(); };
        patients.append({text("ZB"), text("ZBH"), text("PName"), text("Sex"), text("Age")});
    }
    return patients;
}
