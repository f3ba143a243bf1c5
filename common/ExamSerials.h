#pragma once

#include <QString>

namespace sql {
class Database;
}

// An examination number is handed out once. The highest serial issued on each day is kept in
// the database (table ExamSerialIssued), so that deleting the newest examinations of a day does
// not free their numbers for the next patients: copies of them (backups, CDs, printed reports)
// outlive the rows.

// The highest serial remembered as issued on the day ("yyyyMMdd"); 0 when none is (a day
// without registrations, or a database from before the serials were kept).
qint64 RememberedExamSerial(sql::Database &db, const QString &day);

// Remembers that the serial was issued on the day, unless a higher one is remembered already.
// Makes the table in a database that lacks it. Runs inside the caller's transaction, so that a
// registration and what it remembers are stored together or not at all.
void RememberExamSerial(sql::Database &db, const QString &day, qint64 serial);

// Brings into `into` every serial `from` has issued, day by day where it is higher: the ones
// `from` remembers and those its examination rows carry. A database that replaces another (a
// restore of an older backup) thus hands out none of the numbers the replaced one gave.
void CarryIssuedExamSerials(sql::Database &from, sql::Database &into);

// As CarryIssuedExamSerials, from a database that is damaged: the remembered serials and the
// rows' serials are read each on their own, and what cannot be read is passed over. True when
// anything could be read (and was carried).
bool CarryReadableExamSerials(sql::Database &from, sql::Database &into);
