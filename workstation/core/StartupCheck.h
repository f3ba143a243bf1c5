#pragma once

#include <QString>

// Makes sure the main database file exists before anything opens it: offers to restore it from
// the automatic copy when only that exists. True when the program may go on.
bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath);
