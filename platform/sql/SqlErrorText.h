#pragma once

#include <QString>

#include <exception>

namespace sql {

// What a message box says when a database operation failed: the program's own sentence for
// what failed, a sentence a clinic can act on for why, and the database's own words last, for
// whoever looks into it. An error raised with the program's own words (no database code) is
// shown after the sentence as it is; so is any other exception's text. Without a sentence the
// text starts with the why, for a caller that puts its own sentence before it.
QString FailureText(const QString &whatFailed, const std::exception &error);

// The sentence for why, from the database's result code (its primary part decides).
QString FailureReason(int code);

} // namespace sql
