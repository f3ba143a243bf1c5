#pragma once

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QDateTime>

namespace sql {
struct ResultSet;
}

namespace report {

struct PrepareOptions
{
    QDateTime printTime = QDateTime::currentDateTime(); // the [DATE] and [TIME] expressions
};

// Lays the template out over the rows of the data source: the report title once, the master
// data band once per row, the summary after the last row, the page header and footer on every
// page. Texts that grow and rich texts push the objects below them down; a rich text that
// does not fit continues on the next page, cut between two lines, and so does a text that grows;
// an object that cannot be split moves to the next page with what follows it, so nothing is
// drawn below the page's body. Bands other than the master data read the current row (the
// first before the data, the last after it). ReportError when an object that cannot be split
// is taller than a page's body, or when the report would have more than 1,000 pages.
PreparedReport prepareReport(const ReportTemplate &tpl, const sql::ResultSet &data,
                             const PrepareOptions &options = {});

} // namespace report
