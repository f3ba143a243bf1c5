/*
 * Wraps one SQLite prepared statement: the constructor compiles the text, bind turns QVariants
 * into SQLite values, step and exec run it, and value turns the current row's columns back. Every
 * error is a SqlError carrying text(), so it names what ran. A statement that would write keeps
 * the WriteGate only while the gate is not yet open. step passes that gate before SQLite runs, so
 * a refused verdict throws before the file is touched.
 */
#include "platform/sql/Statement.h"

#include "platform/sql/SqlError.h"
#include "platform/sql/WriteGate.h"

#include <QDate>
#include <QDateTime>
#include <sqlcipher/sqlite3.h>

namespace sql {

Statement::Statement(sqlite3 *db, const QString &text, std::shared_ptr<WriteGate> gate)
    : m_db(db)
{
    const QByteArray utf8 = text.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqlError(msg, rc, text);
    }
    // Text of only whitespace or comments compiles with SQLITE_OK but yields no statement; it is
    // refused here so that no method works on a null handle.
    if (!m_stmt)
        throw SqlError(QStringLiteral("empty statement"), SQLITE_MISUSE, text);
    // Reads never wait for the gate; only what would change the file does.
    if (gate && !gate->open() && !sqlite3_stmt_readonly(m_stmt))
        m_gate = std::move(gate);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_gate(std::move(other.m_gate))
{
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_gate = std::move(other.m_gate);
        other.m_stmt = nullptr;
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqlError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc, text());
}

Statement &Statement::bind(int position, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_stmt, position, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local and temporary buffers in
            // this switch may go once the call returns.
            rc = sqlite3_bind_blob64(m_stmt, position, bytes.constData(), quint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(m_stmt, position,
                                   value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            // A space, not ISO's 'T', separates date and time, and no conversion to UTC is made.
            rc = sqlite3_bind_text(
                m_stmt, position,
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
                -1, SQLITE_TRANSIENT);
            break;
        default: {
            // Any other type, QString included, binds as its toString() text; a type with no
            // string conversion binds an empty text.
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, position, utf8.constData(), quint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    check(rc);
    return *this;
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
    const QByteArray key = (QLatin1Char(':') + name).toUtf8();
    // Only the colon form is looked up: for "id" the key is ":id", and an index of 0 means no such
    // parameter.
    const int position = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (position == 0)
        throw SqlError(QStringLiteral("no parameter named %1").arg(name), SQLITE_RANGE, text());
    return bind(position, value);
}

Statement &Statement::bindAll(const QVariantList &values)
{
    // The list's first value goes to position 1; positions past the list keep what was bound
    // before.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

bool Statement::step()
{
    // Passed on every step; once the verdict allows writing the gate returns at once.
    if (m_gate)
        m_gate->pass(text());
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw SqlError(msg, rc, text());
}

int Statement::exec()
{
    while (step()) {
    }
    // SQLite counts the rows of the most recent finished INSERT, UPDATE or DELETE on the
    // connection, so a SELECT reports an earlier statement's count.
    return sqlite3_changes(m_db);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // Clearing the bindings sets every parameter to NULL, so a reused statement carries no value
    // from its last run.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QStringList Statement::columnNames() const
{
    QStringList names;
    for (int i = 0; i < columnCount(); ++i)
        names << columnName(i);
    return names;
}

QVariant Statement::value(int column) const
{
    // Meaningful only after step() returned true; the stored value's storage class, not the
    // declared column type, picks the QVariant type.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char *>(data), size));
    }
    case SQLITE_TEXT: {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

QVariant Statement::value(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        // Compared without case, so "ID" finds a column named "id"; with two columns of one name
        // the first wins.
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return value(i);
    }
    throw SqlError(QStringLiteral("no column named %1").arg(name), SQLITE_RANGE, text());
}

QString Statement::text() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

} // namespace sql
