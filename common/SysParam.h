#pragma once

#include <QString>

namespace sql {
class Database;
}

// The settings store: table SysParam of the main database. While the store is closed (the main
// database did not open) every key reads "" and every write fails, so callers fall back to their
// documented defaults.
class SysParamStore
{
public:
    SysParamStore() = default;
    explicit SysParamStore(sql::Database *db) { open(db); }

    void open(sql::Database *db);
    void close() { m_db = nullptr; }
    bool isOpen() const;

    // The value of the key; an empty name, an absent key and an empty value all read "".
    QString read(const QString &name) const;
    // Updates the value of an existing key (its description untouched) or appends the key with
    // its description. False when nothing was written.
    bool write(const QString &name, const QString &value, const QString &desc = {});

private:
    sql::Database *m_db = nullptr;
};
