#include "common/ExamSerials.h"

#include "common/BlankDatabase.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QMap>

namespace {

const QString Table = QStringLiteral("ExamSerialIssued");

// The highest serial of each day as the examination rows carry it. Only numbers of the form
// "yyyymmdd-digits" that fit the record count; bookings never do.
QMap<QString, qint64> serialsOfRows(sql::Database &db)
{
    QMap<QString, qint64> days;
    const sql::ResultSet rows = db.select(QStringLiteral(
        "SELECT substr(jcbh, 1, 8), max(CAST(substr(jcbh, 10) AS INTEGER)) FROM PatientInfo "
        "WHERE IFNULL(ZT1,'1')<>'0' AND length(jcbh) <= 15 "
        "AND jcbh GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9]*' GROUP BY 1"));
    for (const QVariantList &row : rows.rows)
        days[row.at(0).toString()] = row.at(1).toLongLong();
    return days;
}

} // namespace

qint64 RememberedExamSerial(sql::Database &db, const QString &day)
{
    if (!db.tableExists(Table))
        return 0;
    return db.scalar(QStringLiteral("SELECT Serial FROM ExamSerialIssued WHERE IssueDay = ?"), {day})
        .toLongLong();
}

namespace {

void ensureTable(sql::Database &db)
{
    if (db.tableExists(Table))
        return;
    const QStringList statements = SchemaTableStatements(Table);
    if (statements.isEmpty())
        throw sql::SqlError(QStringLiteral("schema defines no table %1").arg(Table));
    for (const QString &statement : statements)
        db.execute(statement);
}

// Stores the day's serial (?1, ?2) unless a higher one is stored already.
const QString RaiseSerial = QStringLiteral(
    "INSERT OR REPLACE INTO ExamSerialIssued (IssueDay, Serial) "
    "SELECT ?1, max(?2, IFNULL((SELECT Serial FROM ExamSerialIssued WHERE IssueDay = ?1), 0))");

} // namespace

void RememberExamSerial(sql::Database &db, const QString &day, qint64 serial)
{
    ensureTable(db);
    db.execute(RaiseSerial, {day, serial});
}

namespace {

// The serials `from` remembers, raised into days where they are higher.
void addRememberedSerials(sql::Database &from, QMap<QString, qint64> &days)
{
    if (!from.tableExists(Table))
        return;
    const sql::ResultSet rows = from.select(QStringLiteral("SELECT IssueDay, Serial FROM ExamSerialIssued"));
    for (const QVariantList &row : rows.rows) {
        qint64 &serial = days[row.at(0).toString()];
        serial = qMax(serial, row.at(1).toLongLong());
    }
}

void rememberAll(sql::Database &into, const QMap<QString, qint64> &days)
{
    // Ten years of days: one statement, prepared once.
    sql::Transaction tx(into);
    ensureTable(into);
    sql::Statement raise = into.prepare(RaiseSerial);
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        raise.reset();
        raise.bindAll({it.key(), it.value()});
        raise.exec();
    }
    tx.commit();
}

} // namespace

void CarryIssuedExamSerials(sql::Database &from, sql::Database &into)
{
    QMap<QString, qint64> days = serialsOfRows(from);
    addRememberedSerials(from, days);
    rememberAll(into, days);
}

bool CarryReadableExamSerials(sql::Database &from, sql::Database &into)
{
    QMap<QString, qint64> days;
    bool read = false;
    try {
        days = serialsOfRows(from);
        read = true;
    } catch (const sql::SqlError &) {
        // A damaged page under the examinations: the remembered serials may still be readable.
    }
    try {
        addRememberedSerials(from, days);
        read = true;
    } catch (const sql::SqlError &) {
    }
    if (read)
        rememberAll(into, days);
    return read;
}
