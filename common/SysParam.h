#pragma once

#include <QList>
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
    // A default the program stores for a key that has no value, and could store again at the next
    // start: written at once, or while defaults are held kept here (and read back from here)
    // until releaseDefaults() writes them.
    bool writeDefault(const QString &name, const QString &value, const QString &desc = {});
    // Held while the file may not be written yet (its check has no verdict); opening the store
    // again forgets what was held.
    void holdDefaults() { m_holding = true; }
    void releaseDefaults();

private:
    struct Held
    {
        QString name, value, desc;
    };
    sql::Database *m_db = nullptr;
    bool m_holding = false;
    QList<Held> m_held;
};
