/*
 * Keeps rows read at once with a current position. open() reads rows or takes them and starts at
 * the first row, close() empties the cursor, and every move is clamped to the rows and emits
 * scrolled(). Owners listen to scrolled() and closed().
 */
#include "platform/sql/QueryCursor.h"

#include "platform/sql/Database.h"

namespace sql {

QueryCursor::QueryCursor(QObject *parent) : QObject(parent) {}

void QueryCursor::open(Database &db, const QString &text, const QVariantList &params)
{
    open(db.select(text, params));
}

void QueryCursor::open(ResultSet rows)
{
    // closed() is emitted only if the cursor was open.
    close();
    m_result = std::move(rows);
    m_open = true;
    // An empty result opens at -1 and still emits scrolled().
    m_row = m_result.isEmpty() ? -1 : 0;
    emit scrolled();
}

void QueryCursor::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_result = {};
    m_row = -1;
    emit closed();
}

void QueryCursor::first()
{
    moveTo(0);
}

void QueryCursor::last()
{
    moveTo(m_result.size() - 1);
}

void QueryCursor::next()
{
    // At the last row next() does nothing and emits nothing.
    if (m_row + 1 < m_result.size())
        moveTo(m_row + 1);
}

void QueryCursor::prior()
{
    if (m_row > 0)
        moveTo(m_row - 1);
}

void QueryCursor::moveTo(int row)
{
    if (!m_open || m_result.isEmpty())
        return;
    // Example: moveTo(10) on 3 rows lands on 2; a closed or empty cursor emits nothing.
    m_row = qBound(0, row, m_result.size() - 1);
    emit scrolled();
}

QVariant QueryCursor::value(const QString &column) const
{
    return hasRow() ? m_result.value(m_row, column) : QVariant();
}

} // namespace sql
