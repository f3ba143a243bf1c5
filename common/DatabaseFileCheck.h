#pragma once

#include <QString>

// Makes sure a database file exists before anything opens it: offers to restore it from the
// automatic copy when only that exists. questionCaption is the program's own caption of the
// question. True when the program may go on.
bool CheckDatabaseFile(const QString &databasePath, const QString &copyPath,
                       const QString &questionCaption);
