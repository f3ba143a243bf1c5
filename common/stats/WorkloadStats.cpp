#include "common/stats/WorkloadStats.h"

#include "common/BlankDatabase.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QStringEncoder>

#include <sqlcipher/sqlite3.h>

#include <cmath>

namespace {

// An amount column summed in whole cents: each value is rounded to the cent (half away from
// zero, NULL as nothing) and the cents are added as integers, so that 0.1 + 0.2 is exactly 0.3.
// One aggregate step per row costs far less than the same rounding written as SQL arithmetic.
void centsStep(sqlite3_context *context, int, sqlite3_value **values)
{
    auto *cents = static_cast<sqlite3_int64 *>(sqlite3_aggregate_context(context, sizeof(sqlite3_int64)));
    if (cents && sqlite3_value_type(values[0]) != SQLITE_NULL)
        *cents += std::llround(sqlite3_value_double(values[0]) * 100.0);
}

void centsFinal(sqlite3_context *context)
{
    auto *cents = static_cast<sqlite3_int64 *>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_double(context, cents ? double(*cents) / 100.0 : 0.0);
}

void registerCentsTotal(sql::Database &db)
{
    // Registered on whichever connection runs a query; SQLite answers BUSY only when the function
    // already exists on it and a statement is running, in which case it is there to use.
    const int rc = sqlite3_create_function_v2(db.handle(), "tarnix_cents_total", 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                              centsStep, centsFinal, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw sql::SqlError(QStringLiteral("tarnix_cents_total: ") + QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace

const WorkloadGrouping WorkloadGroupings[WorkloadGroupingCount] = {
    {"申请科室", "sqks"},
    {"申请医师", "sqys"},
    {"检查医师", "jcys"},
    {"费用类别", "fb"},
    {"检查项目", "jcxm"},
    {"检查日期", "jcsj"},
    {"患者性别", "xb"},
    {"转诊医师", "zzys"},
    // The age digits directly followed by the unit; an empty unit gives the digits alone.
    {"患者年龄", "trim(CAST(nl AS TEXT)) || IFNULL(nldw, '')"},
    {"病理诊断", "blzd"},
};

sql::ResultSet RunWorkloadQuery(sql::Database &db, const WorkloadQuery &q)
{
    const int g = qBound(0, q.grouping, WorkloadGroupingCount - 1);
    const QString e = QString::fromUtf8(WorkloadGroupings[g].expression);
    registerCentsTotal(db);
    const QString text =
        QStringLiteral("SELECT %1 AS FLMC, count(*) AS RenCi, "
                       "tarnix_cents_total(ysk) AS aYSK, tarnix_cents_total(sjk) AS aSJK "
                       "FROM PatientInfo WHERE %2 jcsj >= ? AND jcsj < ? GROUP BY %1 ORDER BY %1")
            .arg(e, q.countBookings ? QString() : QStringLiteral("IFNULL(ZT1, '1') <> '0' AND"));
    return db.select(text, {q.start.toString(Qt::ISODate), q.end.addDays(1).toString(Qt::ISODate)});
}

bool WorkloadIndexExists(sql::Database &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                     {QString::fromLatin1(WorkloadIndexName)})
               .toInt() > 0;
}

bool EnsureWorkloadIndex(const QString &path, const QByteArray &key)
{
    // The statement is the schema's own, so an added index is the one a new database has.
    const QString creates = QStringLiteral("CREATE INDEX ") + QString::fromLatin1(WorkloadIndexName);
    QString statement;
    for (const QString &s : SchemaTableStatements(QStringLiteral("PatientInfo")))
        if (s.startsWith(creates + QLatin1Char(' ')))
            statement = s;
    if (statement.isEmpty())
        return false;
    statement.replace(0, creates.size(),
                      QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QString::fromLatin1(WorkloadIndexName));
    try {
        sql::Database db;
        db.open(path, key);
        if (!db.tableExists(QStringLiteral("PatientInfo")))
            return false;
        db.execute(statement);
        return true;
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "workload index not made:" << e.message();
        return false;
    }
}

QString WorkloadCellText(const sql::ResultSet &rows, int row, int column)
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows.columns.size())
        return {};
    const QVariant v = rows.rows.at(row).at(column);
    if (v.isNull())
        return {};
    if (column >= 2)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

QString WorkloadRangeText(const QDate &start, const QDate &end)
{
    return QStringLiteral("时间范围：") + start.toString(Qt::ISODate) + QStringLiteral(" ～ ")
           + end.toString(Qt::ISODate);
}

QByteArray WorkloadExportBytes(const QString &title, const QString &range, const QString &caption,
                               const sql::ResultSet &rows)
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar tab = QLatin1Char('\t');
    QString text = title + crlf + range + crlf + crlf;
    text += caption + tab + QStringLiteral("人次") + tab + QStringLiteral("应收款") + tab
            + QStringLiteral("实交款") + crlf;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << WorkloadCellText(rows, r, c);
        text += cells.join(tab) + crlf;
    }
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}
