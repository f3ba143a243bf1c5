#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// What the search screen's criteria hold, as typed. Texts are trimmed when the statement is made
// (the sex excepted); a date whose year is 1899 means "no date" (the cleared pickers).
struct SearchCriteria
{
    QString jcbh;      // exam number: when given, every other criterion is ignored
    QString xm;        // name, matched anywhere
    QDate startDate;   // period, both ends inclusive
    QDate endDate;
    QString xb;        // sex, compared whole and untrimmed
    QString sqks;      // requesting department, whole value
    QString sqys;      // requesting doctor, whole value
    QString jcys;      // examining doctor, anywhere
    QString jcxm;      // examination items, anywhere
    QString lczd;      // clinical diagnosis, anywhere
    QString cssj;      // findings (plain copy), anywhere
    QString csyj;      // diagnosis (plain copy), anywhere
    QString blzd;      // pathology diagnosis, anywhere
    bool byAge = false;
    QString ageLow;    // read as integers; anything else counts as 0
    QString ageHigh;
    QString ageUnit;   // compared whole
    QString zzys;      // referring doctor, anywhere
    QString lxdh;      // telephone, anywhere
    QString addr;      // address, anywhere
    QString fb;        // fee category, whole value; "全部" applies none
};

// The conditions on the plain report texts (cssjTxt, csyjTxt), kept apart for a caller that holds
// those texts in memory: reading them from the table means reading and decrypting every row with
// its rich texts. sql and params are the same search without the two conditions.
struct ReportTextConditions
{
    QString sql;
    QVariantList params;
    // The trimmed typed texts, each a condition "LIKE '%' || text || '%'" on cssjTxt and csyjTxt
    // (its own "%" and "_" wildcards); "" for no condition.
    QString findings;
    QString diagnosis;
    bool isEmpty() const { return findings.isEmpty() && diagnosis.isEmpty(); }
    bool operator==(const ReportTextConditions &) const = default;
};

// One search as SQL: the sID of every matching examination, newest number first. Every value is
// bound; the user's "%" and "_" stay LIKE wildcards.
struct SearchStatement
{
    QString sql;
    QVariantList params;
    ReportTextConditions texts;
    bool operator==(const SearchStatement &) const = default;
};

namespace SearchQuery {

// The fee-category item that means "any".
QString AllFees();
// The date the cleared pickers hold (30 December 1899), read as "no date".
QDate ZeroDate();
bool IsDateSet(const QDate &date);

// The statement of the criteria. The age bounds are read as integers and given back through
// ageLow / ageHigh (the screen shows what was searched for).
SearchStatement FromCriteria(const SearchCriteria &criteria, int *ageLow = nullptr,
                             int *ageHigh = nullptr);
// Every examination (never a booking), newest number first.
SearchStatement AllExaminations();

// The period buttons: 1 today, 2 this week (from Monday), 3 this month.
enum class Period { Today = 1, Week = 2, Month = 3 };
QDate PeriodStart(Period period, const QDate &today);
// The examinations dated from the period's start up to and including today.
SearchStatement ForPeriod(Period period, const QDate &today);

} // namespace SearchQuery
