#pragma once

#include <QDate>
#include <QString>

namespace sql {
class Database;
}

// The next booking number of the day: "YY", the date as yyyyMMdd, "-" and one more than the
// highest serial among the day's current bookings, at least four digits ("-0001" for the first).
// Bookings turned into examinations no longer count. "" when the highest number has no readable
// serial, the day has run out of four-digit serials or the database fails, so that the caller stops instead of saving without a number.
QString NewBookingNumber(sql::Database &db, const QDate &day);

// The time slot in column c, row r (1-8) of the picker: 48 quarter hours from 08:00 to 19:45,
// eight downwards per column. "" outside the slots (the heading row among them).
QString BookingSlotTime(int column, int row);
