#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace sql {
class Database;
class QueryCursor;
} // namespace sql

// The examinations of the database copy, as the viewer steps through them. Bookings (ZT1 '0')
// are never stepped to. Each call opens the cursor on at most one row; true when it has one.
// Database errors reach the caller as sql::SqlError.

// The next examination after jcbh; for an empty jcbh the highest number dated today or earlier.
bool OpenNextExam(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh, const QDate &today);
// The examination before jcbh; for an empty jcbh the first one.
bool OpenPrevExam(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh);
// The examination with this number, whatever its state.
bool OpenExamByNumber(sql::QueryCursor &cursor, sql::Database &db, const QString &jcbh);
