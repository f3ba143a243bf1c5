#pragma once

#include <QString>

#include <stdexcept>

namespace report {

// Raised for every failure of the report engine: a file that is not a template, a named object
// the template lacks, a picture that cannot be stored. The message is for the log and for a
// caller that wants to show more than its own fixed error text.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace report
