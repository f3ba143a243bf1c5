#pragma once

#include "platform/sql/Database.h"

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

// Which program a database is to serve. The workstation works on every table it keeps and lets
// nobody in without a user who may log in; a CD copy carries no passwords, and the viewer reads
// only the examinations, their image names and the settings.
enum class DatabaseUse { Workstation, Viewer };

// Whether a database file can serve a program. A file that opens with the key and passes SQLite's
// check can still be of no use: an empty file opens as an empty database, and a file holding only
// some of the tables (or no user to log in with) would lock a clinic out without a word.
struct DatabaseFitness
{
    enum Verdict {
        Usable,
        Unreadable, // missing, not a database, the wrong key, or damaged pages
        Unfit,      // opens, but lacks a table, a column or a user who may log in
    };
    Verdict verdict = Usable;
    QString reason; // for the user: what is wrong, in one line
    bool usable() const { return verdict == Usable; }
};

// Checks an open database: every table the program needs, each with all its columns, and for the
// workstation at least one user who may log in. The position-mark table may be missing: databases
// made before marks existed lack it, and the programs create it.
DatabaseFitness CheckDatabaseFitness(sql::Database &db, DatabaseUse use);

// How far the check of every page goes: the quick check reads every page and record; the full
// one also proves every index against its table. A file about to become the live database gets
// the full one: an index that disagrees with its table fails the next start's check all the same.
enum class IntegrityDepth { Quick, Full };

// Opens the file (never creating it) with the database key and checks it: an empty file, the key,
// with checkIntegrity SQLite's check of every page (as deep as depth says), then its fitness. A
// read-write open rolls back a journal left by a crash instead of taking the file for damaged; a
// file that must not be written (a backup chosen for a restore) is opened read-only.
// A check of every page ends early, as unreadable, once *stop turns true (when given).
DatabaseFitness DatabaseFileFitness(const QString &path, DatabaseUse use, bool checkIntegrity,
                                    sql::Database::Mode mode = sql::Database::Mode::ReadWrite,
                                    IntegrityDepth depth = IntegrityDepth::Quick,
                                    const std::atomic_bool *stop = nullptr);
