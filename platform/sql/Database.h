#pragma once

#include "platform/sql/ResultSet.h"
#include "platform/sql/Statement.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;

Q_DECLARE_LOGGING_CATEGORY(lcSql)

namespace sql {

class WriteGate;

// One connection to an SQLCipher database file. Opening with a key encrypts (or decrypts) the
// whole file; opening without one reads and writes a plain SQLite file (the print scratch
// database). Every failure raises SqlError with SQLite's message.
class Database
{
public:
    enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    // A connection opened on a worker thread is handed to the thread that uses it from then on.
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;

    // Opens the file and proves the key by reading the schema, so a wrong key or a damaged file
    // fails here and leaves the connection closed.
    void open(const QString &path, const QByteArray &key = {}, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Every statement that would change the file passes the gate first (until the next open).
    void setWriteGate(std::shared_ptr<WriteGate> gate) { m_gate = std::move(gate); }

    Statement prepare(const QString &text);
    // Runs a script of several statements without parameters (schema files).
    void execScript(const QString &script);
    // One statement with positional parameters; returns the number of rows changed.
    int execute(const QString &text, const QVariantList &params = {});
    ResultSet select(const QString &text, const QVariantList &params = {});
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString &text, const QVariantList &params = {});
    qint64 lastInsertId() const;

    // Whether a user table of that name exists; the comparison ignores case and SQLite's own
    // tables never count.
    bool tableExists(const QString &name);
    QStringList tableNames();
    QStringList columnNames(const QString &table);

    int userVersion();
    void setUserVersion(int version);

    // SQLite's quick integrity check of every page and record: empty when the file is sound,
    // otherwise the problems it found. A page that cannot even be read raises SqlError.
    QStringList quickCheck();
    // SQLite's full integrity check: quickCheck's work, and every index against its table. Slower;
    // for a file about to become the live database.
    QStringList integrityCheck();

    // Compacts the file in place.
    void vacuum();
    // Writes a consistent, compacted, encrypted copy of this live database to destPath (which
    // must not exist) in one transaction of the source. An empty key writes a plain copy.
    void exportCopy(const QString &destPath, const QByteArray &destKey);

    // Writes the file's bytes as they lie on disk to destPath (which must not exist; made readable
    // by its owner only): the same key opens the copy. Read through this connection's own file, in
    // the read transaction the caller holds (or in one of its own): no writer changes the file
    // meanwhile, so the copy is a consistent snapshot of the committed state, taken as fast as
    // the disk copies. (A descriptor of our own on the file would, once closed, release every lock
    // the process holds on it.) Free pages are copied as well.
    void copyFileTo(const QString &destPath);

    // From now on every statement of this connection ends with an error (SQLITE_INTERRUPT) soon
    // after *stop turns true, however long it would run: a check of every page that nobody waits
    // for any more. nullptr lets statements run to their end again.
    void interruptWhen(const std::atomic_bool *stop);

    bool inTransaction() const;
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
    std::shared_ptr<WriteGate> m_gate;
};

// Opens the file with the key and runs the quick check on a connection of its own: empty when the
// file opened and passed, otherwise what was wrong (a wrong key, a file that is no database, a
// damaged page).
QString integrityProblem(const QString &path, const QByteArray &key);

// Makes a new empty file (never over an existing one) that only its owner may read or write:
// every database file and copy of one is made this way. False when it could not be made.
bool createOwnerOnlyFile(const QString &path);

// Rolls back on destruction unless committed; opens the transaction immediately so that a
// reader never sees half of a change.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace sql
