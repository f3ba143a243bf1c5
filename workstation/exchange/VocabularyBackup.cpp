/*
 * Backs up and restores the three vocabulary tables through a separate SQLite file. Both
 * directions use the Tables array for table order, copied columns and read order. Backup reads
 * every live table first, writes them into a fresh temporary file with BackupSchema in one
 * transaction, then renames the file onto the target. Restore bounds the file's size and each
 * table's kind and row count, reads all three tables and closes the file. Only then does it clear
 * and refill the live tables inside one transaction. Each path returns a VocabularyOutcome naming
 * the table that failed.
 */
#include "workstation/exchange/VocabularyBackup.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// One table's copy plan. table selects the progress and outcome slot, and name, columns and order
// are pasted into SQL text.
struct TableCopy
{
    VocabularyTable table;
    const char *name;
    const char *columns; // copied in this order; sID is left to the target
    const char *order;
};

// Constant texts only: the table and column names never come from a file.
const TableCopy Tables[] = {
    {VocabularyTable::Classes, "ModClassList", "ClassID,ClassName", "ClassID"},
    {VocabularyTable::Words, "ModWordList", "ClassID,ModWord,PhotoBaseDir,Photo1,Photo2", "ClassID,rowid"},
    {VocabularyTable::Templates, "ModList",
     "ClassID,ModName,ModText,ModZD,Author,PhotoBaseDir,Photo1,Photo2", "ClassID,rowid"},
};

// The backup file's own schema: the columns that are copied, with the live types.
const char *BackupSchema = R"(
CREATE TABLE ModClassList (
    ClassID   INTEGER NOT NULL DEFAULT 0 PRIMARY KEY,
    ClassName TEXT
);
CREATE TABLE ModWordList (
    sID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID      INTEGER,
    ModWord      TEXT,
    PhotoBaseDir TEXT,
    Photo1       TEXT,
    Photo2       TEXT
);
CREATE TABLE ModList (
    sID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID      INTEGER,
    ModName      TEXT,
    ModText      TEXT,
    ModZD        TEXT,
    Author       TEXT,
    PhotoBaseDir TEXT,
    Photo1       TEXT,
    Photo2       TEXT
);
)";

QString selectOf(const TableCopy &t)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(QLatin1String(t.columns), QLatin1String(t.name), QLatin1String(t.order));
}

QString insertOf(const TableCopy &t)
{
    // The number of placeholders is the number of commas plus one. The word list's 4 commas give 5
    // question marks.
    const int n = int(QString::fromLatin1(t.columns).count(u',')) + 1;
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(t.name), QLatin1String(t.columns), marks.join(u','));
}

void copyRows(sql::Database &target, const TableCopy &t, const sql::ResultSet &rows,
              const VocabularyProgress &progress)
{
    if (progress)
        progress(t.table, 0, rows.size());
    // Prepared once per table and reset before each row's values are bound. Progress goes out
    // first with position 0, then after every row.
    sql::Statement insert = target.prepare(insertOf(t));
    for (int r = 0; r < rows.size(); ++r) {
        insert.reset();
        insert.bindAll(rows.rows.at(r));
        insert.exec();
        if (progress)
            progress(t.table, r + 1, rows.size());
    }
}

// Why the backup's table cannot be read within bounds; empty when it can. Only a stored table
// is read: its rows are in the file, so the file's size bounds them, and they are counted first.
QString unboundedTable(sql::Database &backup, const TableCopy &t)
{
    const sql::ResultSet entry = backup.select(
        QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE"),
        {QLatin1String(t.name)});
    // A missing table is not reported here. The select that follows fails on it, and the caller
    // reports TableMissing.
    if (entry.isEmpty())
        return {}; // missing: the read that follows says so
    const QString type = entry.rows.at(0).value(0).toString();
    const QString statement = entry.rows.at(0).value(1).toString().simplified();
    // Views and virtual tables compute their rows instead of storing them, so their size is not
    // bounded by the file. The lookup uses NOCASE because SQLite treats table names
    // case-insensitively.
    if (type != QLatin1String("table") || statement.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        return QStringLiteral("%1 is a %2, not a table").arg(QLatin1String(t.name), type);
    // Counted before the rows are read, so an oversized table is refused without being loaded.
    const qint64 rows = backup.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t.name))).toLongLong();
    if (rows > MaxVocabularyRows)
        return QStringLiteral("%1 has %2 rows, more than %3").arg(QLatin1String(t.name)).arg(rows).arg(MaxVocabularyRows);
    return {};
}

} // namespace

VocabularyOutcome BackupVocabulary(sql::Database &live, const QString &target,
                                   const VocabularyProgress &progress)
{
    VocabularyOutcome outcome;
    sql::ResultSet rows[3];
    // i records which table's select was running when the exception came, for outcome.table.
    int i = 0;
    try {
        for (; i < 3; ++i) {
            rows[i] = live.select(selectOf(Tables[i]));
            outcome.rows[i] = rows[i].size();
        }
    } catch (const sql::SqlError &e) {
        outcome.table = Tables[i].table;
        outcome.error = sql::FailureText({}, e);
        return outcome;
    }
    // No class rows means there is nothing worth backing up, and no file is created.
    if (rows[0].isEmpty()) {
        outcome.status = VocabularyOutcome::EmptyVocabulary;
        return outcome;
    }

    const QString temp = target + QStringLiteral(".part~");
    // Removes a temporary file left by an earlier run before it is recreated.
    QFile::remove(temp);
    sql::Database db;
    try {
        db.open(temp, {}, sql::Database::Mode::ReadWriteCreate);
        db.execScript(QString::fromLatin1(BackupSchema));
    } catch (const sql::SqlError &e) {
        db.close();
        QFile::remove(temp);
        outcome.status = VocabularyOutcome::CannotCreate;
        outcome.error = sql::FailureText({}, e);
        return outcome;
    }
    try {
        // All three tables go in one transaction. On a failure, i names the table being copied,
        // and the temporary file is deleted.
        sql::Transaction tx(db);
        for (i = 0; i < 3; ++i)
            copyRows(db, Tables[i], rows[i], progress);
        tx.commit();
    } catch (const sql::SqlError &e) {
        db.close();
        QFile::remove(temp);
        outcome.table = Tables[i].table;
        outcome.error = sql::FailureText({}, e);
        return outcome;
    }
    db.close();
    // The target is only replaced after the database is closed, with every row committed.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        outcome.status = VocabularyOutcome::CannotCreate;
        outcome.error = QStringLiteral("cannot rename into ") + target;
        return outcome;
    }
    outcome.status = VocabularyOutcome::Done;
    return outcome;
}

VocabularyOutcome RestoreVocabulary(sql::Database &live, const QString &source,
                                    const VocabularyProgress &progress)
{
    VocabularyOutcome outcome;
    // A missing source has size 0 and passes this check, then fails to open as CannotOpen.
    if (const qint64 size = QFileInfo(source).size(); size > MaxVocabularyBackupBytes) {
        outcome.status = VocabularyOutcome::Unusable;
        outcome.error = QStringLiteral("%1 bytes, more than %2").arg(size).arg(MaxVocabularyBackupBytes);
        return outcome;
    }
    sql::Database db;
    try {
        db.open(source, {}, sql::Database::Mode::ReadOnly);
    } catch (const sql::SqlError &e) {
        outcome.status = VocabularyOutcome::CannotOpen;
        outcome.error = sql::FailureText({}, e);
        return outcome;
    }
    // Every table is read before the live vocabulary is touched.
    sql::ResultSet rows[3];
    for (int i = 0; i < 3; ++i) {
        try {
            if (const QString why = unboundedTable(db, Tables[i]); !why.isEmpty()) {
                outcome.status = VocabularyOutcome::Unusable;
                outcome.table = Tables[i].table;
                outcome.error = why;
                return outcome;
            }
            rows[i] = db.select(selectOf(Tables[i]));
            outcome.rows[i] = rows[i].size();
        } catch (const sql::SqlError &e) {
            outcome.status = VocabularyOutcome::TableMissing;
            outcome.table = Tables[i].table;
            outcome.error = sql::FailureText({}, e);
            return outcome;
        }
    }
    // Closed before the live tables are touched, so the backup file is not held open during the
    // write.
    db.close();
    // A backup with no classes is refused before anything is deleted, so the live vocabulary stays
    // as it is.
    if (rows[0].isEmpty()) {
        outcome.status = VocabularyOutcome::EmptyVocabulary;
        return outcome;
    }
    int i = 0;
    try {
        sql::Transaction tx(live);
        for (; i < 3; ++i) {
            // Each table is emptied and refilled in turn inside the single transaction. Without
            // the commit, the deletions do not stand.
            live.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(Tables[i].name)));
            copyRows(live, Tables[i], rows[i], progress);
        }
        tx.commit();
    } catch (const sql::SqlError &e) {
        outcome.status = VocabularyOutcome::Failed;
        // When the commit itself throws, i is 3, and qMin reports the last table, Templates.
        outcome.table = Tables[qMin(i, 2)].table;
        outcome.error = sql::FailureText({}, e);
        return outcome;
    }
    outcome.status = VocabularyOutcome::Done;
    return outcome;
}
