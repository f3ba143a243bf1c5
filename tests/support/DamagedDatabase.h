#pragma once

#include <QString>

namespace testing {

// The ways a main database file turns up spoiled on a clinic's machine.
enum class Damage { Truncated, FlippedByteInLastPage, RandomBytes, WrongKey };

// Writes a main database with some rows in it, spoiled in that way.
void WriteDamagedDatabase(const QString &path, Damage damage);

// A sound main database with enough rows to span many pages.
void WriteFilledDatabase(const QString &path);

} // namespace testing
