#pragma once

#include "platform/sql/ResultSet.h"

#include <QObject>

namespace sql {

class Database;

// The rows of one query with a current row, read at once (a static cursor). Moving to another
// row emits scrolled(); closing emits closed(). Owners connect these to keep dependent queries
// in step with the current row.
class QueryCursor : public QObject
{
    Q_OBJECT
public:
    explicit QueryCursor(QObject *parent = nullptr);

    void open(Database &db, const QString &text, const QVariantList &params = {});
    // Opens on rows already read, at the first.
    void open(ResultSet rows);
    void close();
    bool isOpen() const { return m_open; }

    int size() const { return m_result.size(); }
    bool isEmpty() const { return m_result.isEmpty(); }
    int position() const { return m_row; }
    bool hasRow() const { return m_open && m_row >= 0 && m_row < m_result.size(); }

    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    QVariant value(const QString &column) const;
    const ResultSet &result() const { return m_result; }

signals:
    void scrolled();
    void closed();

private:
    ResultSet m_result;
    int m_row = -1;
    bool m_open = false;
};

} // namespace sql
