#pragma once

#include "platform/sql/ResultSet.h"

#include <QDate>
#include <QString>

namespace sql {
class Database;
}

// Workload statistics: the examinations of a date range counted by one examination field, with
// the sums of the amounts due and paid.

struct WorkloadGrouping
{
    const char *caption;
    const char *expression; // an SQL expression on PatientInfo; fixed text, never user input
};

// The ten groupings in list order ("申请科室" … "病理诊断"); the viewer offers the first nine.
inline constexpr int WorkloadGroupingCount = 10;
extern const WorkloadGrouping WorkloadGroupings[WorkloadGroupingCount];

struct WorkloadQuery
{
    QDate start;
    QDate end;      // inclusive: the whole end day counts
    int grouping = 0;
    bool countBookings = false; // the viewer counts every row; the workstation leaves bookings out
};

// The result columns FLMC (the grouping value), RenCi (examinations), aYSK and aSJK (sums of the
// amounts due and paid, exact to the cent), one row per value, ordered by value. A start after
// the end gives no row. Database errors raise sql::SqlError.
sql::ResultSet RunWorkloadQuery(sql::Database &db, const WorkloadQuery &query);

// The text a result cell shows and exports: NULL as nothing, amounts with two decimals.
QString WorkloadCellText(const sql::ResultSet &rows, int row, int column);

// The export file: GB18030 text lines ended by CR LF: title, range, an empty line, the column
// titles and one tab-separated line per row.
QByteArray WorkloadExportBytes(const QString &title, const QString &range, const QString &caption,
                               const sql::ResultSet &rows);

// The index that holds every column a count reads, so that a count never reads the rows with
// their report texts. New databases have it from the schema.
inline constexpr char WorkloadIndexName[] = "idx_PatientInfo_workload";
bool WorkloadIndexExists(sql::Database &db);
// Makes the index in the database at path when it lacks it (a database made before the index
// existed), through a connection of its own, so that a worker may do it. False when it could
// not (a read-only copy, a database in use): the counts are the same without it, only slower.
bool EnsureWorkloadIndex(const QString &path, const QByteArray &key);

// "时间范围：" start " ～ " end, as printed and exported.
QString WorkloadRangeText(const QDate &start, const QDate &end);
