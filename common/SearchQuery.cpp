#include "common/SearchQuery.h"

#include <QStringList>

namespace {

// Bookings (state '0') are never listed; an empty state counts as an examination.
const QString Select = QStringLiteral("SELECT sID FROM PatientInfo WHERE IFNULL(ZT1, '1') <> '0'");
const QString Order = QStringLiteral(" ORDER BY jcbh DESC");

QString anywhere(const QString &value)
{
    return QLatin1Char('%') + value + QLatin1Char('%');
}

int integerOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

namespace SearchQuery {

QString AllFees()
{
    return QStringLiteral("全部");
}

QDate ZeroDate()
{
    return QDate(1899, 12, 30);
}

bool IsDateSet(const QDate &date)
{
    return date.isValid() && date.year() != 1899;
}

SearchStatement FromCriteria(const SearchCriteria &c, int *ageLow, int *ageHigh)
{
    SearchStatement s;
    s.sql = Select;
    const QString number = c.jcbh.trimmed();
    if (!number.isEmpty()) {
        // The number is a pattern of its own: typed whole it finds that examination, and a typed
        // wildcard still acts as one.
        s.sql += QStringLiteral(" AND jcbh LIKE ?") + Order;
        s.params << number;
        return s;
    }
    // Built twice in one pass: the whole search, and the search without the report texts'
    // conditions, which only collects their patterns.
    ReportTextConditions &texts = s.texts;
    texts.sql = Select;
    auto add = [&s, &texts](const char *condition, const QVariant &value) {
        const QString text = QStringLiteral(" AND ") + QLatin1String(condition);
        s.sql += text;
        s.params << value;
        texts.sql += text;
        texts.params << value;
    };
    auto like = [&add](const char *column, const QString &text, bool whole) {
        const QString value = text.trimmed();
        if (value.isEmpty())
            return;
        add(column, whole ? value : anywhere(value));
    };
    auto reportText = [&s](const char *column, const QString &text, QString *typed) {
        *typed = text.trimmed();
        if (typed->isEmpty())
            return;
        s.sql += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" LIKE ?");
        s.params << anywhere(*typed);
    };
    like("xm LIKE ?", c.xm, false);
    if (IsDateSet(c.startDate) && IsDateSet(c.endDate)) {
        // "+jcsj" keeps the planner on the search index: a period of months through the date
        // index would read each row with its report texts, many times slower than the walk.
        add("+jcsj >= ?", isoDate(c.startDate));
        add("+jcsj < ?", isoDate(c.endDate.addDays(1)));
    }
    if (!c.xb.isEmpty())
        add("xb = ?", c.xb);
    like("sqks LIKE ?", c.sqks, true);
    like("sqys LIKE ?", c.sqys, true);
    like("jcys LIKE ?", c.jcys, false);
    like("jcxm LIKE ?", c.jcxm, false);
    like("lczd LIKE ?", c.lczd, false);
    like("lxdz LIKE ?", c.addr, false);
    like("zzys LIKE ?", c.zzys, false);
    like("lxdh LIKE ?", c.lxdh, false);
    if (c.fb.trimmed() != AllFees())
        like("fb LIKE ?", c.fb, true);
    like("blzd LIKE ?", c.blzd, false);
    if (c.byAge) {
        const int low = integerOrZero(c.ageLow);
        const int high = integerOrZero(c.ageHigh);
        if (ageLow)
            *ageLow = low;
        if (ageHigh)
            *ageHigh = high;
        add("nl >= ?", low);
        add("nl <= ?", high);
        add("nldw = ?", c.ageUnit);
    }
    reportText("cssjTxt", c.cssj, &texts.findings);
    reportText("csyjTxt", c.csyj, &texts.diagnosis);
    s.sql += Order;
    if (texts.isEmpty())
        texts = {};
    else
        texts.sql += Order;
    return s;
}

SearchStatement AllExaminations()
{
    return {Select + Order, {}, {}};
}

QDate PeriodStart(Period period, const QDate &today)
{
    switch (period) {
    case Period::Today:
        return today;
    case Period::Week:
        return today.addDays(1 - today.dayOfWeek()); // Qt numbers Monday 1 to Sunday 7
    case Period::Month:
        return QDate(today.year(), today.month(), 1);
    }
    return today;
}

SearchStatement ForPeriod(Period period, const QDate &today)
{
    return {Select + QStringLiteral(" AND jcsj >= ? AND jcsj < ?") + Order,
            {isoDate(PeriodStart(period, today)), isoDate(today.addDays(1))},
            {}};
}

} // namespace SearchQuery
