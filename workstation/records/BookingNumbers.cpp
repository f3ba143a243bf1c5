#include "workstation/records/BookingNumbers.h"

#include "platform/sql/Database.h"
#include "platform/sql/ResultSet.h"
#include "workstation/records/ExamRecords.h"

#include <QTime>

QString NewBookingNumber(sql::Database &db, const QDate &day)
{
    const QString prefix = QStringLiteral("YY") + day.toString(QStringLiteral("yyyyMMdd"));
    try {
        // A range rather than LIKE, so that no character of the number acts as a wildcard.
        const sql::ResultSet rows = db.select(
            QStringLiteral("SELECT jcbh FROM PatientInfo WHERE ZT1 = ? AND jcbh >= ? AND jcbh < ? "
                           "ORDER BY length(trim(jcbh)) DESC, trim(jcbh) DESC LIMIT 1"),
            {QString::fromLatin1(BookingState), prefix + QLatin1Char('-'), prefix + QLatin1Char('.')});
        if (rows.rows.isEmpty())
            return prefix + QStringLiteral("-0001");
        const QString number = rows.rows.first().value(0).toString().trimmed();
        bool ok = false;
        const int serial = number.mid(number.indexOf(QLatin1Char('-')) + 1).left(10).trimmed().toInt(&ok);
        if (!ok || serial < 0)
            return {};
        const QString next =
            prefix + QLatin1Char('-') + QStringLiteral("%1").arg(serial + 1, 4, 10, QLatin1Char('0'));
        // The number column holds at most 15 characters; a longer number could never be saved.
        return next.size() <= 15 ? next : QString();
    } catch (const std::exception &) {
        return {};
    }
}

QString BookingSlotTime(int column, int row)
{
    if (column < 0 || column > 5 || row < 1 || row > 8)
        return {};
    return QTime(8, 0).addSecs((column * 8 + row - 1) * 15 * 60).toString(QStringLiteral("HH:mm"));
}
