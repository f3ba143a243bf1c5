#pragma once

#include "common/BackgroundThreads.h"
#include "common/DataModuleBase.h"

#include <QFuture>
#include <QHash>

#include <functional>
#include <memory>

class ViewerTempSession;

// The database copy opened and checked for what the viewer reads, or why it cannot serve. Made
// without the application object, so a worker thread can make it (the key derivation alone takes
// tens of milliseconds) and hand it to the data module once it is done.
struct OpenedCopy
{
    enum Failure {
        None,
        Unreadable, // did not open: a wrong key, a damaged or foreign file
        Unfit,      // opened, but cannot serve: empty, or tables missing
    };
    std::shared_ptr<sql::Database> db; // open when there is no failure
    bool readOnly = false;
    Failure failure = None;
    QString reason; // what went wrong, in a line
};
OpenedCopy OpenDatabaseCopy(const QString &path);

// The viewer's data module: the connection to the database copy on the CD and the print scratch
// database in the user's private temporary folder. A copy that cannot be written (a disc, a
// read-only folder) is opened read-only; the settings the viewer writes are then kept for the
// session, and nothing tries a write that must fail. What the viewer wrote into the temporary
// folder goes when the last running viewer's data module does.
class TDMMain : public DataModuleBase
{
    Q_OBJECT
public:
    explicit TDMMain(QObject *parent = nullptr);
    ~TDMMain() override;

    // The start-up sequence. A copy that cannot be opened (a wrong key, a damaged file) is
    // reported once; the window then shows no examination.
    void DataModuleCreate();
    // The same sequence with the database copy opened on a worker thread: returns at once, and
    // the copy is taken over on this object's thread when it is ready (a failure reported then),
    // after which copyReady() is sent. open opens it (tests hold it back).
    using CopyOpener = std::function<OpenedCopy(const QString &path)>;
    void DataModuleCreateInBackground(CopyOpener open = OpenDatabaseCopy);
    // Whether the copy has been taken over (open, or reported as unusable).
    bool copyTaken() const { return m_copyTaken; }

    // True when the database copy was opened read-only.
    bool readOnly() const { return m_readOnly; }
    QString tempDir() const { return m_tempDir; }
    QString printTempPath() const;

    // Settings: the session's own values first (those written while the copy was read-only, or
    // whose write failed), then the copy's.
    QString readSetting(const QString &name) const;
    bool writeSetting(const QString &name, const QString &value, const QString &desc);

signals:
    void copyReady();

private:
    void createSession();
    void takeCopy(const OpenedCopy &copy);

    std::unique_ptr<ViewerTempSession> m_session;
    // The copy's own thread. The window comes first: on a busy computer the key derivation takes
    // the time the user-interface thread leaves, not half of what the program gets. Not the
    // lowest priority, though: the user waits for the examinations it brings.
    BackgroundThreads m_openingThread{1, 10};
    QFuture<OpenedCopy> m_opening;
    bool m_copyTaken = false;
    QString m_tempDir;
    bool m_readOnly = false;
    QHash<QString, QString> m_sessionSettings;
};

// The program-wide instance; set while a data module exists.
extern TDMMain *DMMain;

// The viewer's titles.
inline constexpr char ViewerWindowTitle[] = "HarvelCorvalen工作站光盘浏览";
inline constexpr char ViewerProgramTitle[] = "HarvelCorvalen工作站光盘浏览 - 单机版";
inline constexpr char ViewerApplicationTitle[] = "HarvelCorvalen工作站光盘资料浏览";
inline constexpr char ViewerShortTitle[] = "Corvalen工作站";

// Whether the copy has the table (without regard to case); false while it is not open.
bool TableExists(const QString &tableName);
QString ReadSysParam(const QString &name);
bool WriteSysParam(const QString &name, const QString &value, const QString &desc = {});
// Whether the database copy may be changed (open and not read-only).
bool DatabaseWritable();
