#pragma once

#include <QString>

#include <functional>

namespace sql {
class Database;
}

// A vocabulary backup is a plain SQLite file holding the three vocabulary tables: the classes
// keep their ClassID, so the links of words and templates to their classes survive; words and
// templates get new sID numbers when they are restored. Case pictures are not part of it.

// The three tables in the order they are copied.
enum class VocabularyTable { Classes, Words, Templates };

// Called before each table (position 0) and after each row: the table, the row number from 1 and
// the table's row count.
using VocabularyProgress = std::function<void(VocabularyTable table, int position, int count)>;

struct VocabularyOutcome
{
    enum Status {
        Done,
        EmptyVocabulary, // no class to copy: nothing was written or changed
        CannotCreate,    // the backup file could not be made (backup)
        CannotOpen,      // the backup file is no readable vocabulary backup (restore)
        TableMissing,    // a table of the backup does not open (restore); table says which
        Unusable,        // the backup is larger than any vocabulary, or a table of it is no
                         // stored table (a view computes its rows) (restore); table says which
        Failed,          // a copy failed; the target is as it was before
    };
    Status status = Failed;
    VocabularyTable table = VocabularyTable::Classes;
    QString error; // the database's reason, for the log and the message
    int rows[3] = {0, 0, 0};
    bool ok() const { return status == Done; }
};

// Writes the live vocabulary into target through a temporary file beside it, renamed over target
// only when every row is in; a failure leaves target as it was.
VocabularyOutcome BackupVocabulary(sql::Database &live, const QString &target,
                                   const VocabularyProgress &progress = {});

// Replaces the live vocabulary with the backup's in one transaction, after every table of the
// backup has been read: a backup that cannot be read, lacks a table or has no class changes
// nothing, and so does a failure while writing. What is read is bounded before it is read: a file
// above MaxVocabularyBackupBytes, a table above MaxVocabularyRows rows or a table that is a view
// (whose rows a query computes, without end if it likes) is refused as Unusable.
constexpr qint64 MaxVocabularyBackupBytes = 256 * 1024 * 1024;
constexpr int MaxVocabularyRows = 100000;
VocabularyOutcome RestoreVocabulary(sql::Database &live, const QString &source,
                                    const VocabularyProgress &progress = {});
