#pragma once

#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace sql {
struct ResultSet;
}

namespace report {

// What an expression of a text object can see: the current row of the data source, the page
// being filled and the time of printing.
struct ExpressionContext
{
    const sql::ResultSet *data = nullptr;
    int row = -1;   // -1: no current row, every column reads empty
    int page = 1;   // 1-based
    QDateTime printTime;
};

// Stands for the page count until the last page is known; preparation replaces it.
QString totalPagesToken();

// Replaces every [name] in text by its value: a column of the current row (a column the source
// lacks reads empty), or one of [PAGE#], [TOTALPAGES], [DATE], [TIME] (names without case).
// Column values are shown in the display format; a '[' without its ']' stays as it is. "[["
// and "]]" write one literal bracket ("[[注]]" prints "[注]").
QString expandExpressions(const QString &text, const DisplayFormat &format, const ExpressionContext &ctx);

// One value as text in a display format. A value the format cannot read (a date format over
// a text that is no date) is shown as it is; blobs show nothing.
QString formatValue(const QVariant &value, const DisplayFormat &format);

} // namespace report
