#pragma once

#include <QString>

#include <functional>

// Makes sure the main database file exists before anything opens it: offers to restore it from
// the automatic copy when only that exists. True when the program may go on.
bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath);

// The main database is there but cannot be used (it does not open with the key or fails the
// integrity check): says so and, when the automatic copy is sound, offers it as for a missing
// file. Without a sound automatic copy (a new installation has none yet), the newest sound safety
// copy that a whole restore kept in safetyCopyFolder (the application's DBBack when empty) is
// offered the same way. Yes sets the damaged file aside beside it (never deleted) and puts the
// copy in its place. True when a sound database is in place; false ends the program.
// found says when the damage came to light: at the start, or while the program runs (it then ends
// whatever the answer, and the question says so). slow, when given, runs each slow step (checking
// a copy's every page, putting it in place) so that the windows go on painting meanwhile.
enum class DamageFound { AtStart, WhileRunning };
using SlowStep = std::function<void(const std::function<void()> &)>;
bool RestoreDamagedDatabase(const QString &databasePath, const QString &copyPath,
                            const QString &safetyCopyFolder = {},
                            DamageFound found = DamageFound::AtStart, const SlowStep &slow = {});

// The copy a start over a damaged database offers: the automatic copy when it is sound, otherwise
// the newest sound safety copy in safetyCopyFolder (the application's DBBack when empty). Checks
// every page of each file it looks at: not for the window's thread with a large database.
struct OfferedCopy
{
    QString path;             // "" when no sound copy exists
    bool automatic = false;   // path is the automatic copy
    bool copyPresent = false; // an automatic copy exists, sound or not
};
OfferedCopy CopyToOffer(const QString &copyPath, const QString &safetyCopyFolder = {});

// Where a damaged database is kept: beside it, named with the time it was set aside.
QString DamagedDatabaseAsidePath(const QString &databasePath);
