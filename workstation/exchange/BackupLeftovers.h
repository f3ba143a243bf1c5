#pragma once

#include "workstation/exchange/DatabaseBackup.h"

// Follows the notes a crashed backup or restore left in notesFolder: removes their temporary
// files, and moves in the files of a restore whose database change was made. live is the live
// database (open). Returns the number of notes followed.
int ClearBackupLeftovers(const QString &notesFolder, sql::Database &live);
