#pragma once

#include <QByteArray>

// The key of the main database, of its backups and of its CD copy; both programs hold it.
inline constexpr const char DBPassword[] = "PelixWoRuta582";

inline QByteArray DBPasswordBytes()
{
    return QByteArray(DBPassword);
}

// Stored in PRAGMA user_version of a main database made by this build.
inline constexpr int SchemaVersion = 1;
