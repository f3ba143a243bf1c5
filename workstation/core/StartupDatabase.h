#pragma once

#include "platform/sql/Database.h"

#include <QFuture>
#include <QObject>
#include <memory>

class TDMMain;

// The main database's first work, begun on worker threads before the windows exist: opening the
// main connection (the key derivation is by far its slowest step) and checking the whole file on
// a connection of its own. The windows are built meanwhile; the login waits only where it needs
// the users.
class MainDatabaseStart : public QObject
{
    Q_OBJECT
public:
    MainDatabaseStart(const QString &databasePath, const QString &copyPath);
    ~MainDatabaseStart() override;

    // Starts both on worker threads; needs no application object yet. Does nothing when the
    // database file is missing (the start-up check deals with that first).
    void begin();
    bool begun() const { return m_begun; }

    // Hands the main connection to the data module as soon as it is open, and reports a damaged
    // file (offering the automatic copy) as soon as the check is done.
    void attach(TDMMain *dm);

    // Runs the event loop until the data module holds the connection and the file has been found
    // sound or replaced by a sound copy. False when the program is to end.
    bool waitUntilReady();
    bool ready() const { return m_connected && m_sound; }

signals:
    // The data module holds the main connection (closed when it did not open); sent again when a
    // damaged file was replaced by the copy.
    void connected();
    // The database is damaged and was not restored.
    void programMustEnd();
    void settled();

private:
    void takeConnection();
    void checked(const QString &problem);

    QString m_databasePath;
    QString m_copyPath;
    bool m_begun = false;
    bool m_connected = false;
    bool m_sound = false;
    bool m_ending = false;
    TDMMain *m_dm = nullptr;
    QFuture<std::shared_ptr<sql::Database>> m_open;
    QFuture<QString> m_check;
};
