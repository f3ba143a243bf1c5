#pragma once

#include <QString>
#include <stdexcept>

namespace sql {

// The one exception type of the database layer. It carries SQLite's own message (and the
// statement that failed, for diagnosis), so a screen can show it as it is.
class SqlError : public std::runtime_error
{
public:
    SqlError(const QString &message, int code = 0, const QString &statement = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code),
          m_statement(statement)
    {
    }

    QString message() const { return m_message; }
    int code() const { return m_code; }
    QString statement() const { return m_statement; }

private:
    QString m_message;
    int m_code;
    QString m_statement;
};

} // namespace sql
