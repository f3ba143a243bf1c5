#pragma once

#include <QDateTime>
#include <QString>

// The moment of a capture as the file names of stills, imports and recordings carry it:
// year, month, day, hours (24), minutes, seconds and milliseconds, 17 digits.
inline QString CaptureTimeStamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}
