#pragma once

#include "common/UQryPatientInfo.h"

#include <QVariantMap>

namespace sql {
class QueryCursor;
}

// The viewer's form of the search screen: no delete buttons, the report boxes captioned as the
// viewer's reports are, the images page first, and each examination's pictures taken from its
// folder on the CD (which the single-examination export copies whole).
SearchScreenOptions ViewerSearchOptions();

// The columns of the detail dialog from the examination the cursor stands on; empty without one.
QVariantMap DetailRowOf(const sql::QueryCursor &cursor);
