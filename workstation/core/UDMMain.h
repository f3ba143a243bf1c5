#pragma once

#include "common/DataModuleBase.h"

// The data module: the one place where the database connections live. It connects the main
// database and the print scratch database, rewrites the print scratch database from the embedded
// copy at every start, and opens the settings store when the main database is connected.
class TDMMain : public DataModuleBase
{
    Q_OBJECT
public:
    explicit TDMMain(QObject *parent = nullptr);
    ~TDMMain() override;

    // The start-up sequence. A connection that fails to open is passed over: the screens then meet
    // a closed database and a closed settings store. With OpenMainLater the main connection is
    // being opened elsewhere (on a worker thread) and arrives through adoptMainConnection.
    enum class MainConnection { OpenNow, OpenMainLater };
    void DataModuleCreate(MainConnection main = MainConnection::OpenNow);
    // Opens the main connection here and now (passing over a failure), then the settings store.
    void openMainConnection();
    // Takes a main connection opened elsewhere (closed when that failed) and opens the settings
    // store on it.
    void adoptMainConnection(sql::Database &&db);

    QString mainDatabasePath() const;
    QString printTempPath() const;
};

// The program-wide instance; set while a data module exists.
extern TDMMain *DMMain;

// The program's name as the title bar and the report title show it; from the login window's
// creation on it is also the application's title.
inline constexpr char ProgramTitle[] = "Tessaly - 单机版";
// The application's title while the program starts, before the login window exists.
inline constexpr char StartingTitle[] = "Corvalen工作站";

// Checks a table name of the main connection, without regard to letter case.
bool TableExists(const QString &tableName);
// The settings store of the data module (closed when there is none).
QString ReadSysParam(const QString &name);
bool WriteSysParam(const QString &name, const QString &value, const QString &desc = {});
