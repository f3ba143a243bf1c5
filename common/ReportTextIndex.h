#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace sql {
class Database;
}

// The plain report texts (findings and diagnosis) of every examination, held in memory so that a
// search on them reads neither the rows nor their rich texts, which dominate the file.
//
// The texts are read on a worker thread with a connection of its own, in short read transactions
// so that a save on the main connection is never kept waiting. Changes are caught by temporary
// triggers on the main connection (they live in that connection's memory, never in the file), so
// every write path of the program is covered and the next search sees it; a write by another
// connection or a connection opened anew (after a restore) starts the reading over. Until the
// texts are held the caller searches the database as before.
class ReportTextIndex
{
public:
    ReportTextIndex(sql::Database &db, QByteArray key);
    ~ReportTextIndex();
    ReportTextIndex(const ReportTextIndex &) = delete;
    ReportTextIndex &operator=(const ReportTextIndex &) = delete;

    // Starts reading the texts unless they are held or being read. Quietly does nothing without
    // an open database or while a transaction is open on it.
    void prepare();
    // Brings the held texts up to date with every write since; false when they cannot serve a
    // search now (still being read, or read anew after a change elsewhere).
    bool refresh();
    // Whether the texts were read and up to date at the last refresh.
    bool isReady() const { return m_ready; }

    // The keys whose findings and diagnosis hold the typed texts anywhere ("" applies no
    // condition), in their order, exactly as "LIKE '%' || typed || '%'" of this SQLite (no ICU):
    // "%" in the typed text any run, "_" one character, ASCII letters in either case, a NULL text
    // never. Meant right after refresh() returned true.
    QList<qint64> matching(const QList<qint64> &keys, const QString &findings,
                           const QString &diagnosis) const;

    // A text as LIKE compares it: cut at the first NUL, ASCII letters lower-cased.
    static QByteArray Fold(const char *utf8);

private:
    struct Texts
    {
        QByteArray findings, diagnosis;
        bool findingsNull = true, diagnosisNull = true;
    };
    using Map = QHash<qint64, Texts>;
    struct Build;

    bool installTriggers();
    bool triggersInstalled();
    qint64 dataVersion();
    void applyChanges();
    static void readAll(Build &build);

    sql::Database &m_db;
    QByteArray m_key;
    Map m_texts;
    bool m_ready = false;
    qint64 m_dataVersion = -1;
    std::shared_ptr<Build> m_build;
    std::unique_ptr<QThread> m_thread;
};
