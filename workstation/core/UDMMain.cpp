/*
 * Holds the program-wide data module. Construction registers it in DMMain. DataModuleCreate
 * rebuilds the print scratch database and may open the main connection. The free helpers reach the
 * settings store through DMMain, giving an empty string or false when no module exists.
 */
#include "workstation/core/UDMMain.h"

#include "common/AppPaths.h"
#include "common/DbConstants.h"
#include "platform/sql/SqlError.h"

TDMMain *DMMain = nullptr;

TDMMain::TDMMain(QObject *parent) : DataModuleBase(parent)
{
    DMMain = this;
}

TDMMain::~TDMMain()
{
    closeConnections();
    // Clears the global only if it still points here, so destroying an older module leaves a newer
    // one registered.
    if (DMMain == this)
        DMMain = nullptr;
}

QString TDMMain::mainDatabasePath() const
{
    return AppPath(QStringLiteral("DATA/DATA.qvd"));
}

QString TDMMain::printTempPath() const
{
    return AppPath(QStringLiteral("DATA/PrintTempDB.qvd"));
}

void TDMMain::DataModuleCreate(MainConnection main)
{
    m_reportTitle = QString::fromUtf8(ProgramTitle) + QStringLiteral("报告单");

    ADOConMain.close();
    createPrintTemp(printTempPath(), StaleScratch::Open);
    if (main == MainConnection::OpenNow)
        openMainConnection();
}

void TDMMain::openMainConnection()
{
    sql::Database db;
    try {
        db.open(mainDatabasePath(), DBPasswordBytes());
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "main database not opened:" << e.message();
    }
    // The connection is adopted even when opening failed, so the module then holds a closed
    // connection.
    adoptMainConnection(std::move(db));
}

void TDMMain::adoptMainConnection(sql::Database &&db)
{
    // The store is opened on ADOConMain, so it is closed before that connection is replaced and
    // reopened only on an open one.
    settings.close();
    ADOConMain = std::move(db);
    if (ADOConMain.isOpen())
        settings.open(&ADOConMain);
}

bool TableExists(const QString &tableName)
{
    return DMMain && DMMain->mainTableExists(tableName);
}

QString ReadSysParam(const QString &name)
{
    return DMMain ? DMMain->settings.read(name) : QString();
}

bool WriteSysParam(const QString &name, const QString &value, const QString &desc)
{
    return DMMain && DMMain->settings.write(name, value, desc);
}

QString StoredFavorIME()
{
    return ReadSysParam(QStringLiteral("FavorIME"));
}
