#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class WriteGate;

// A prepared statement. Values only ever reach SQL through bind(); the statement text itself
// is always a constant of the program.
class Statement
{
public:
    Statement() = default;
    // A statement that would change the file passes the gate (when given) before its first step.
    Statement(sqlite3 *db, const QString &text, std::shared_ptr<WriteGate> gate = {});
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Positions are 1-based, as in SQLite. A null QVariant binds NULL; QByteArray binds a blob;
    // QDate and QDateTime bind the ISO texts the schema stores.
    Statement &bind(int position, const QVariant &value);
    // Named parameters are written ":name" in the text; the name is given without the colon.
    Statement &bind(const QString &name, const QVariant &value);
    Statement &bindAll(const QVariantList &values);

    // Runs one step: true while a row is available.
    bool step();
    // Runs the statement to its end and returns the number of rows changed.
    int exec();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QStringList columnNames() const;
    QVariant value(int column) const;
    QVariant value(const QString &columnName) const;

    QString text() const;

private:
    void check(int rc) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::shared_ptr<WriteGate> m_gate;
};

} // namespace sql
