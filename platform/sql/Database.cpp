#include "platform/sql/Database.h"

#include "platform/sql/SqlError.h"
#include "platform/sql/WriteGate.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSql, "tarnix.sql", QtWarningMsg)

namespace sql {

namespace {

QString lastError(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

} // namespace

bool createOwnerOnlyFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Database::~Database()
{
    close();
}

Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)),
      m_gate(std::move(other.m_gate))
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

void Database::open(const QString &path, const QByteArray &key, Mode mode)
{
    close();
    m_gate.reset();
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == Mode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    else if (mode == Mode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;

    // A new database holds patient data from its first row on: it is made readable by its owner
    // only before SQLite opens it (SQLite would make it with the umask's permissions, and gives
    // its journal those of the database).
    // A file made here and then refused by SQLite is taken away again.
    struct MadeHere
    {
        QString path;
        bool made = false;
        ~MadeHere()
        {
            if (made)
                QFile::remove(path);
        }
    } madeHere{path, mode == Mode::ReadWriteCreate && !QFile::exists(path) && createOwnerOnlyFile(path)};

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = lastError(db);
        sqlite3_close(db);
        throw SqlError(msg, rc);
    }
    if (!key.isEmpty()) {
        rc = sqlite3_key(db, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) {
            const QString msg = lastError(db);
            sqlite3_close(db);
            throw SqlError(msg, rc);
        }
    }
    // Set before the first read: another connection may be rolling back a journal left by a crash,
    // and this one must wait for it rather than take the file for unreadable.
    sqlite3_busy_timeout(db, 5000);
    // Reading the schema is the first access that needs the key: a wrong key or a file that is
    // no database fails here, not later in some screen.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = lastError(db);
        sqlite3_close(db);
        throw SqlError(msg, rc);
    }
    m_db = db;
    m_path = path;
    madeHere.made = false;
    if (mode != Mode::ReadOnly) {
        // One file on disk and a full sync on every commit: a power cut never leaves a
        // half-written examination behind.
        execScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    }
    // Every page read from an encrypted file is decrypted again once it leaves the cache; a cache
    // of up to 64 MB keeps the indexes a search walks (all examinations) decrypted between searches.
    execScript(QStringLiteral("PRAGMA cache_size=-65536;"));
    qCDebug(lcSql) << "opened" << path << (key.isEmpty() ? "plain" : "encrypted");
}

void Database::interruptWhen(const std::atomic_bool *stop)
{
    if (!m_db)
        return;
    // Looked at every hundred steps of SQLite's machine: microseconds apart, and
    // often enough that even a short check sees it.
    constexpr int Steps = 100;
    if (stop)
        sqlite3_progress_handler(m_db, Steps, [](void *flag) {
            return static_cast<const std::atomic_bool *>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
        }, const_cast<std::atomic_bool *>(stop));
    else
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Statement Database::prepare(const QString &text)
{
    if (!m_db)
        throw SqlError(QStringLiteral("database is not open"), SQLITE_MISUSE, text);
    return Statement(m_db, text, m_gate);
}

void Database::execScript(const QString &script)
{
    if (!m_db)
        throw SqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    // A script is taken to write (schema changes, compaction). The gate is held here: the wait
    // for its verdict may close this connection (a file found damaged), and the gate with it.
    if (const std::shared_ptr<WriteGate> gate = m_gate) {
        gate->pass(script);
        if (!m_db)
            throw SqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    }
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : lastError(m_db);
        sqlite3_free(err);
        throw SqlError(msg, rc);
    }
}

int Database::execute(const QString &text, const QVariantList &params)
{
    Statement st = prepare(text);
    st.bindAll(params);
    return st.exec();
}

ResultSet Database::select(const QString &text, const QVariantList &params)
{
    Statement st = prepare(text);
    st.bindAll(params);
    ResultSet result;
    result.columns = st.columnNames();
    const int n = st.columnCount();
    while (st.step()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << st.value(i);
        result.rows << row;
    }
    return result;
}

QVariant Database::scalar(const QString &text, const QVariantList &params)
{
    Statement st = prepare(text);
    st.bindAll(params);
    return st.step() ? st.value(0) : QVariant();
}

qint64 Database::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool Database::tableExists(const QString &name)
{
    return tableNames().contains(name, Qt::CaseInsensitive);
}

QStringList Database::tableNames()
{
    QStringList names;
    Statement st = prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY name"));
    while (st.step())
        names << st.value(0).toString();
    return names;
}

QStringList Database::columnNames(const QString &table)
{
    // PRAGMA cannot take a bound table name; the name is checked against the schema first.
    const QStringList tables = tableNames();
    const auto it = std::find_if(tables.begin(), tables.end(), [&](const QString &t) {
        return t.compare(table, Qt::CaseInsensitive) == 0;
    });
    if (it == tables.end())
        throw SqlError(QStringLiteral("no such table: %1").arg(table), SQLITE_ERROR);
    QStringList names;
    Statement st = prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(*it));
    while (st.step())
        names << st.value(1).toString();
    return names;
}

int Database::userVersion()
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::setUserVersion(int version)
{
    execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

namespace {

QStringList checkProblems(Database &db, const QString &pragma)
{
    QStringList problems;
    Statement st = db.prepare(pragma);
    while (st.step()) {
        const QString line = st.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}

} // namespace

QStringList Database::quickCheck()
{
    return checkProblems(*this, QStringLiteral("PRAGMA quick_check"));
}

QStringList Database::integrityCheck()
{
    return checkProblems(*this, QStringLiteral("PRAGMA integrity_check"));
}

QString integrityProblem(const QString &path, const QByteArray &key)
{
    if (!QFile::exists(path))
        return QStringLiteral("no such file: %1").arg(path);
    try {
        Database db;
        // Read-write (never creating): a journal left by a crash is rolled back, not taken for
        // damage.
        db.open(path, key);
        return db.quickCheck().join(QLatin1Char('\n'));
    } catch (const SqlError &e) {
        return e.message().isEmpty() ? QStringLiteral("unreadable") : e.message();
    }
}

void Database::vacuum()
{
    execScript(QStringLiteral("VACUUM"));
}

void Database::exportCopy(const QString &destPath, const QByteArray &destKey)
{
    if (QFile::exists(destPath))
        throw SqlError(QStringLiteral("target exists: %1").arg(destPath), SQLITE_CANTOPEN);
    // ATTACH opens with this connection's flags, which do not include creating files; an empty
    // file is a valid empty database.
    if (!createOwnerOnlyFile(destPath))
        throw SqlError(QStringLiteral("cannot create %1").arg(destPath), SQLITE_CANTOPEN);
    try {
        execute(QStringLiteral("ATTACH DATABASE ? AS export_copy KEY ?"),
                {destPath, QString::fromUtf8(destKey)});
        // sqlcipher_export reads the source inside one transaction, so the copy is a consistent
        // snapshot even while this connection's owner keeps working.
        execScript(QStringLiteral("BEGIN; SELECT sqlcipher_export('export_copy'); COMMIT;"));
        const int version = userVersion();
        execScript(QStringLiteral("PRAGMA export_copy.user_version = %1").arg(version));
    } catch (...) {
        if (inTransaction())
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "DETACH DATABASE export_copy", nullptr, nullptr, nullptr);
        QFile::remove(destPath);
        throw;
    }
    execute(QStringLiteral("DETACH DATABASE export_copy"));
}

void Database::copyFileTo(const QString &destPath)
{
    if (!m_db)
        throw SqlError(QStringLiteral("database is not open"), SQLITE_MISUSE);
    // A deferred transaction takes its shared lock with its first read, and keeps it to its end.
    const bool ownTransaction = !inTransaction();
    if (ownTransaction)
        execScript(QStringLiteral("BEGIN"));
    const auto endOwn = [&] {
        if (ownTransaction)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    };
    QByteArray dest;
    int out = -1;
    try {
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        sqlite3_file *file = nullptr;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods)
            throw SqlError(QStringLiteral("no file behind %1").arg(m_path), SQLITE_CANTOPEN);
        sqlite3_int64 size = 0;
        int rc = file->pMethods->xFileSize(file, &size);
        if (rc != SQLITE_OK)
            throw SqlError(QStringLiteral("cannot read the size of %1").arg(m_path), rc);
        const QByteArray name = QFile::encodeName(destPath);
        out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
            throw SqlError(QStringLiteral("cannot create %1").arg(destPath), SQLITE_CANTOPEN);
        dest = name; // ours from here on: removed when the copy fails
        constexpr sqlite3_int64 Chunk = 1 << 20;
        const std::unique_ptr<char[]> buffer(new char[Chunk]);
        for (sqlite3_int64 at = 0; at < size;) {
            const int n = int(std::min(Chunk, size - at));
            rc = file->pMethods->xRead(file, buffer.get(), n, at);
            if (rc != SQLITE_OK)
                throw SqlError(QStringLiteral("cannot read %1").arg(m_path), rc);
            for (int done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.get() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throw SqlError(QStringLiteral("cannot write %1").arg(destPath), SQLITE_IOERR);
                done += int(w);
            }
            at += n;
        }
        const int closed = ::close(out);
        out = -1;
        if (closed != 0)
            throw SqlError(QStringLiteral("cannot write %1").arg(destPath), SQLITE_IOERR);
    } catch (...) {
        if (out >= 0)
            ::close(out);
        if (!dest.isEmpty())
            ::unlink(dest.constData());
        endOwn();
        throw;
    }
    endOwn();
}

bool Database::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.execScript(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done && m_db.inTransaction()) {
        try {
            m_db.execScript(QStringLiteral("ROLLBACK"));
        } catch (const SqlError &e) {
            qCWarning(lcSql) << "rollback failed:" << e.message();
        }
    }
}

void Transaction::commit()
{
    m_db.execScript(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace sql
