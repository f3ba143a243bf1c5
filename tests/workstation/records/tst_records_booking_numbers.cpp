/*
 * Checks the two helpers behind the booking screen: NewBookingNumber, which derives a day's next
 * number, YY plus the date plus a four-digit serial, from the rows in PatientInfo, and
 * BookingSlotTime, which turns a cell of the slot grid into its time text.
 */
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/BookingNumbers.h"

#include <QTest>

// Booking numbers and the time slots of the booking screen.
class TestRecordsBookingNumbers : public QObject
{
    Q_OBJECT

private slots:
    void nextNumber_data()
    {
        QTest::addColumn<QStringList>("bookings");    // "number" or "number=state"
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << "YY20240305-0001";
        QTest::newRow("two") << QStringList{"YY20240305-0001", "YY20240305-0002"} << "YY20240305-0003";
        // 0002 is no longer a booking, so the highest booking serial is 0001 and the next number
        // is 0002.
        QTest::newRow("converted frees its number")
            << QStringList{"YY20240305-0001", "YY20240305-0002=1"} << "YY20240305-0002";
        QTest::newRow("other days and examinations do not count")
            << QStringList{"YY20240304-0007", "20240305-000009=1", "YY20240306-0003"} << "YY20240305-0001";
        // The number column holds 15 characters: a fifth digit could not be stored.
        QTest::newRow("day full") << QStringList{"YY20240305-9999"} << "";
        QTest::newRow("unreadable serial stops") << QStringList{"YY20240305-00x1"} << "";
    }
    void nextNumber()
    {
        QFETCH(QStringList, bookings);
        QFETCH(QString, expected);
        testing::RecordsFixture f;
        for (const QString &b : bookings) {
            const QStringList parts = b.split(QLatin1Char('='));
            f.addRow(parts.first(), parts.value(1, QStringLiteral("0")));
        }
        // An empty string means no number can be given for that day.
        QCOMPARE(NewBookingNumber(f.db, QDate(2024, 3, 5)), expected);
    }

    void slotTimes()
    {
        const struct { int column, row; const char *time; } cases[] = {
            {0, 1, "08:00"}, {0, 8, "09:45"}, {1, 1, "10:00"}, {4, 3, "16:30"},
            {5, 8, "19:45"}, {2, 0, ""},      {6, 1, ""},      {0, 9, ""},
        };
        for (const auto &c : cases)
            QCOMPARE(BookingSlotTime(c.column, c.row), QString::fromLatin1(c.time));
    }
};

QTEST_MAIN(TestRecordsBookingNumbers)
#include "tst_records_booking_numbers.moc"
