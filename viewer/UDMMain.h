#pragma once

#include "common/DataModuleBase.h"

#include <QHash>

#include <memory>

class ViewerTempSession;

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

    // True when the database copy was opened read-only.
    bool readOnly() const { return m_readOnly; }
    QString tempDir() const { return m_tempDir; }
    QString printTempPath() const;

    // Settings: the session's own values first (those written while the copy was read-only, or
    // whose write failed), then the copy's.
    QString readSetting(const QString &name) const;
    bool writeSetting(const QString &name, const QString &value, const QString &desc);

private:
    std::unique_ptr<ViewerTempSession> m_session;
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
