/*
 * Reads and writes SysParam rows by ParamName, always on the row with the lowest rowid for that
 * name. Database errors become a logged warning with an empty read or a false write. Defaults can
 * be queued while holding; queued values answer reads until releaseDefaults writes them.
 */
#include "common/SysParam.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <utility>

void SysParamStore::open(sql::Database *db)
{
    // A closed database is not kept, so every read and write fails early. Opening also drops
    // holding and the queue, so holdDefaults must follow open.
    m_db = (db && db->isOpen()) ? db : nullptr;
    m_holding = false;
    m_held.clear();
}

bool SysParamStore::isOpen() const
{
    return m_db && m_db->isOpen();
}

QString SysParamStore::read(const QString &name) const
{
    if (name.isEmpty() || !isOpen())
        return {};
    // A queued default answers before the table does.
    for (const Held &h : m_held)
        if (h.name == name)
            return h.value;
    try {
        return m_db
            ->scalar(QStringLiteral("SELECT ParamValue FROM SysParam WHERE ParamName = ? "
                                    "ORDER BY rowid LIMIT 1"),
                     {name})
            .toString();
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "reading setting" << name << "failed:" << e.message();
        return {};
    }
}

bool SysParamStore::write(const QString &name, const QString &value, const QString &desc)
{
    if (name.isEmpty() || !isOpen())
        return false;
    // Drops any queued default for the name, so a later releaseDefaults cannot overwrite this
    // value.
    m_held.removeIf([&name](const Held &h) { return h.name == name; });
    try {
        // Updating only the lowest-rowid row keeps write and read on the same row when a name
        // appears more than once. Zero changed rows is taken as an absent name, which is then
        // inserted.
        const int changed = m_db->execute(
            QStringLiteral("UPDATE SysParam SET ParamValue = ? WHERE rowid = "
                           "(SELECT rowid FROM SysParam WHERE ParamName = ? ORDER BY rowid LIMIT 1)"),
            {value, name});
        if (changed == 0) {
            m_db->execute(QStringLiteral(
                              "INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES (?, ?, ?)"),
                          {name, value, desc});
        }
        return true;
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "writing setting" << name << "failed:" << e.message();
        return false;
    }
}

bool SysParamStore::writeDefault(const QString &name, const QString &value, const QString &desc)
{
    if (!m_holding)
        return write(name, value, desc);
    if (name.isEmpty() || !isOpen())
        return false;
    m_held.removeIf([&name](const Held &h) { return h.name == name; });
    // A later default for the same name replaces the earlier one and moves to the end of the
    // queue.
    m_held.append({name, value, desc});
    return true;
}

void SysParamStore::releaseDefaults()
{
    m_holding = false;
    // The queue is taken out first because each write removes its name from m_held. Write failures
    // are only logged, and their values are lost.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held)
        write(h.name, h.value, h.desc);
}
