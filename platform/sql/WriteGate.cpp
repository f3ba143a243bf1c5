#include "platform/sql/WriteGate.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QElapsedTimer>
#include <sqlcipher/sqlite3.h>

namespace sql {

WriteGate::WriteGate(std::function<QString()> verdict) : m_verdict(std::move(verdict)) {}

void WriteGate::pass(const QString &statement)
{
    if (m_state.load() == State::Open)
        return;
    if (m_state.load() == State::Waiting) {
        QElapsedTimer waited;
        waited.start();
        // Asked without the lock: the verdict may keep this thread's events going while it waits,
        // and a write made by one of them asks again instead of locking its own thread out.
        const QString reason = m_verdict ? m_verdict() : QString();
        std::lock_guard lock(m_mutex);
        if (m_state.load() == State::Waiting) {
            m_reason = reason;
            m_state = reason.isEmpty() ? State::Open : State::Refused;
            qCDebug(lcSql) << "first write waited" << waited.elapsed() << "ms for the file's check:"
                           << statement.left(120);
        }
    }
    if (m_state.load() == State::Refused) {
        std::lock_guard lock(m_mutex);
        throw SqlError(m_reason, SQLITE_CORRUPT, statement);
    }
}

} // namespace sql
