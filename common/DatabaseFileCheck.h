#pragma once

#include <QString>

#include <functional>

// Makes sure a database file exists before anything opens it: offers to restore it from the
// automatic copy when only that exists. questionCaption is the program's own caption of the
// question; beforeRestore, when given, runs once the user said yes and before the copy goes in
// place (false fails the restore). True when the program may go on.
bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath,
                       const QString &questionCaption,
                       const std::function<bool()> &beforeRestore = {});

// Puts the copy in place of the database file (its folder made when missing).
bool CopyDatabaseIntoPlace(const QString &copyPath, const QString &databasePath);
