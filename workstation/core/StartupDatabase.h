#pragma once

#include "platform/sql/Database.h"
#include "common/BackgroundThreads.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class TDMMain;
class TDatabaseWaitNotice;

// The main database's first work, begun on worker threads before the windows exist: opening the
// main connection (the key derivation is by far its slowest step) and proving it fit for work
// (the program's tables, a user who may log in), and checking every page of the file on a
// connection of its own. The windows are built meanwhile; the login waits only where it needs the
// users. A small file's check costs next to nothing and is waited for there too; a large file's
// check (a second or more at a clinic's scale) runs on while the user works: nothing is written
// to the file before its verdict (the first write waits for it; on the window's thread with the
// windows painting and a notice saying why), and a file found damaged then is closed and the
// program ends after offering the automatic copy.
class MainDatabaseStart : public QObject
{
    Q_OBJECT
public:
    // Files up to this size have their check waited for before anybody logs in.
    static constexpr qint64 WaitedCheckBytes = 32 * 1024 * 1024;
    // Checks the file at the path: empty when it is sound, otherwise what is wrong.
    using FileCheck = std::function<QString(const QString &path)>;

    MainDatabaseStart(const QString &databasePath, const QString &copyPath,
                      qint64 waitedCheckBytes = WaitedCheckBytes, FileCheck check = {});
    ~MainDatabaseStart() override;

    // Starts both on worker threads; needs no application object yet. Does nothing when the
    // database file is missing (the start-up check deals with that first).
    void begin();
    bool begun() const { return m_begun; }

    // Hands the main connection to the data module as soon as it is open, and reports a damaged
    // file (offering the automatic copy) as soon as it is found.
    void attach(TDMMain *dm);

    // Runs the event loop until the data module holds a connection fit for work (for a small file,
    // one whose every page has been checked). False when the program is to end.
    bool waitUntilReady();
    bool ready() const;
    // Whether the check of every page has found the file sound (or a sound copy replaced it).
    bool sound() const { return m_sound; }

    // Waits for the check of every page (on the window's thread with the windows painting and
    // the notice standing, which keeps clicks and keys from them); a file found damaged is dealt
    // with here. False when the program is to end.
    bool waitForVerdict();
    // How far the check of every page has read the file: 0 to 100, -1 when that cannot be told.
    int checkPercent() const;

    // Runs the work once the file is known sound (at once when it is); a file found damaged
    // drops it. For writes that need not hold the user up.
    void whenSound(std::function<void()> work);

signals:
    // The data module holds the main connection (closed when it did not open); sent again when a
    // damaged file was replaced by the copy.
    void connected();
    // The database is damaged and was not restored.
    void programMustEnd();
    // The database was found damaged after the login: the program ends with this exit code (0 when
    // the copy replaced it, for the next start).
    void endedAfterLogin(int exitCode);
    void settled();
    // The check's verdict has been dealt with (the file found sound, or damaged and reported).
    void verdictDealtWith();

private:
    struct Opened
    {
        std::shared_ptr<sql::Database> db;
        QString problem; // why the file cannot serve: it did not open or lacks what the work needs
    };
    void takeConnection();
    void verdict(const QString &problem);
    void damaged(const QString &problem);
    void waitShowingWhy();
    TDatabaseWaitNotice &notice();

    QString m_databasePath;
    QString m_copyPath;
    qint64 m_waitedCheckBytes;
    FileCheck m_fileCheck;
    bool m_begun = false;
    bool m_waitForCheck = true;
    bool m_connected = false;
    bool m_fit = false;
    bool m_sound = false;
    bool m_checkSeen = false;
    bool m_damageSeen = false;
    bool m_workBegun = false;
    bool m_ending = false;
    TDMMain *m_dm = nullptr;
    std::vector<std::function<void()>> m_whenSound;
    // The wait of a write made on the window's thread before the verdict; set once attached.
    std::shared_ptr<std::function<void()>> m_waitOnUiThread = std::make_shared<std::function<void()>>();
    std::unique_ptr<TDatabaseWaitNotice> m_notice;
    struct CheckReading;
    std::shared_ptr<CheckReading> m_checkReading;
    // A large file's check; declared before the futures, which it outlives.
    BackgroundThreads m_threads{1};
    QFuture<Opened> m_open;
    QFuture<QString> m_check;
};
