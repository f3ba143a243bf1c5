#include "viewer/UDMMain.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "common/printing/ReportPrinting.h"
#include "platform/sql/SqlError.h"
#include "viewer/ViewerPaths.h"
#include "viewer/ViewerTempSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TDMMain *DMMain = nullptr;

namespace {

// A copy that cannot be written must not be opened for writing: SQLite would open it anyway and
// fail only at the first write (and a read-only folder refuses the journal even when the file
// itself is writable). A copy without any write permission (copied from a disc with its
// attributes) counts as a disc too, even for a user whom the system would let write.
bool canWriteDatabase(const QString &path)
{
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    return file.isWritable() && folder.isWritable() && (file.permissions() & anyWrite)
           && (folder.permissions() & anyWrite);
}

} // namespace

TDMMain::TDMMain(QObject *parent) : DataModuleBase(parent)
{
    DMMain = this;
}

TDMMain::~TDMMain()
{
    closeConnections();
    m_session.reset();
    if (DMMain == this)
        DMMain = nullptr;
}

QString TDMMain::printTempPath() const
{
    return m_tempDir.isEmpty() ? QString()
                               : m_tempDir + QLatin1Char('/') + QLatin1String(PrintTempFileName);
}

void TDMMain::DataModuleCreate()
{
    m_reportTitle = QString::fromUtf8(ViewerProgramTitle) + QStringLiteral("报告单");
    m_session = std::make_unique<ViewerTempSession>(QDir::tempPath());
    m_tempDir = m_session->dir();

    ADOConMain.close();
    // Another viewer that runs now prints from the scratch database there: it is used as it is
    // rather than replaced under that viewer's open connection.
    if (m_session->alone() || !QFileInfo::exists(printTempPath()))
        createPrintTemp(printTempPath(), StaleScratch::Skip);
    else
        openPrintTemp(printTempPath());

    const QString path = ViewerDatabasePath();
    m_readOnly = !canWriteDatabase(path);
    try {
        ADOConMain.open(path, DBPasswordBytes(),
                        m_readOnly ? sql::Database::Mode::ReadOnly : sql::Database::Mode::ReadWrite);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "database copy not opened:" << e.message();
        // One message here instead of an error from every query that would follow.
        ShowError(QStringLiteral("无法打开光盘上的数据库文件：\r\r") + QDir::toNativeSeparators(path)
                  + QStringLiteral("\r\r文件已损坏或不是本系统导出的光盘资料，无法浏览患者资料！"));
    }
    if (ADOConMain.isOpen()) {
        // An empty file opens as an empty database, and a foreign one may lack the tables: the
        // window would then show nothing without saying why, and could write into the file.
        const DatabaseFitness fitness = CheckDatabaseFitness(ADOConMain, DatabaseUse::Viewer);
        if (!fitness.usable()) {
            ADOConMain.close();
            ShowError(QStringLiteral("光盘上的数据库文件不能使用：\r\r") + QDir::toNativeSeparators(path)
                      + QStringLiteral("\r\r") + fitness.reason
                      + QStringLiteral("。\r\r文件已损坏或不是本系统导出的光盘资料，无法浏览患者资料！"));
        }
    }
    if (ADOConMain.isOpen())
        settings.open(&ADOConMain);
    else
        settings.close();
}

QString TDMMain::readSetting(const QString &name) const
{
    const auto it = m_sessionSettings.constFind(name);
    if (it != m_sessionSettings.constEnd())
        return it.value();
    return settings.read(name);
}

bool TDMMain::writeSetting(const QString &name, const QString &value, const QString &desc)
{
    if (name.isEmpty())
        return false;
    if (!m_readOnly && settings.write(name, value, desc)) {
        m_sessionSettings.remove(name);
        return true;
    }
    // Kept for this run: the choice still applies, and a disc is not asked to change.
    m_sessionSettings.insert(name, value);
    return false;
}

bool TableExists(const QString &tableName)
{
    return DMMain && DMMain->mainTableExists(tableName);
}

QString ReadSysParam(const QString &name)
{
    return DMMain ? DMMain->readSetting(name) : QString();
}

bool WriteSysParam(const QString &name, const QString &value, const QString &desc)
{
    return DMMain && DMMain->writeSetting(name, value, desc);
}

bool DatabaseWritable()
{
    return DMMain && DMMain->ADOConMain.isOpen() && !DMMain->readOnly();
}
