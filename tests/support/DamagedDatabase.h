#pragma once

#include <QString>

namespace testing {

// The ways a main database file turns up spoiled on a clinic's machine. The last three open with
// the key and pass SQLite's check, yet cannot serve the workstation: an empty file, a file holding
// only the examinations (as a partial copy or a foreign tool leaves it), and one whose users
// cannot log in.
enum class Damage { Truncated, FlippedByteInLastPage, RandomBytes, WrongKey, Empty, OnlyPatientInfo, NoLoginUser };

// Writes a main database with some rows in it, spoiled in that way.
void WriteDamagedDatabase(const QString &path, Damage damage);

// A sound main database with enough rows to span many pages.
void WriteFilledDatabase(const QString &path);

// Flips one byte in the middle of the file's last page, as a failing disk sector leaves it.
void FlipByteInLastPage(const QString &path);

} // namespace testing
