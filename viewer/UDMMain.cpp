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
#include <QFutureWatcher>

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
    // The worker's connection closes with its result, not under a module already gone.
    m_opening.waitForFinished();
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

OpenedCopy OpenDatabaseCopy(const QString &path)
{
    OpenedCopy copy;
    copy.db = std::make_shared<sql::Database>();
    copy.readOnly = !canWriteDatabase(path);
    try {
        copy.db->open(path, DBPasswordBytes(),
                      copy.readOnly ? sql::Database::Mode::ReadOnly : sql::Database::Mode::ReadWrite);
        // An empty file opens as an empty database, and a foreign one may lack the tables: the
        // window would then show nothing without saying why, and could write into the file.
        const DatabaseFitness fitness = CheckDatabaseFitness(*copy.db, DatabaseUse::Viewer);
        if (!fitness.usable()) {
            copy.db->close();
            copy.failure = OpenedCopy::Unfit;
            copy.reason = fitness.reason;
        }
    } catch (const sql::SqlError &e) {
        copy.db->close();
        copy.failure = OpenedCopy::Unreadable;
        copy.reason = e.message();
    }
    return copy;
}

void TDMMain::createSession()
{
    m_reportTitle = QString::fromUtf8(ViewerProgramTitle) + QStringLiteral("报告单");
    m_session = std::make_unique<ViewerTempSession>(QDir::tempPath());
    m_tempDir = m_session->dir();

    ADOConMain.close();
    m_copyTaken = false;
    // Another viewer that runs now prints from the scratch database there: it is used as it is
    // rather than replaced under that viewer's open connection.
    if (m_session->alone() || !QFileInfo::exists(printTempPath()))
        createPrintTemp(printTempPath(), StaleScratch::Skip);
    else
        openPrintTemp(printTempPath());
}

void TDMMain::DataModuleCreate()
{
    createSession();
    takeCopy(OpenDatabaseCopy(ViewerDatabasePath()));
}

void TDMMain::DataModuleCreateInBackground(CopyOpener open)
{
    m_opening.waitForFinished();
    m_opening = m_openingThread.run([open = std::move(open), path = ViewerDatabasePath()] { return open(path); });
    // The scratch database is written meanwhile; it is the print's, not the window's.
    createSession();
    auto *watcher = new QFutureWatcher<OpenedCopy>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeCopy(watcher->result());
    });
    watcher->setFuture(m_opening);
}

void TDMMain::takeCopy(const OpenedCopy &copy)
{
    const QString path = ViewerDatabasePath();
    m_readOnly = copy.readOnly;
    if (copy.failure == OpenedCopy::Unreadable) {
        qCWarning(lcSql) << "database copy not opened:" << copy.reason;
        // One message here instead of an error from every query that would follow.
        ShowError(QStringLiteral("无法打开光盘上的数据库文件：\r\r") + QDir::toNativeSeparators(path)
                  + QStringLiteral("\r\r文件已损坏或不是本系统导出的光盘资料，无法浏览患者资料！"));
    } else if (copy.failure == OpenedCopy::Unfit) {
        ShowError(QStringLiteral("光盘上的数据库文件不能使用：\r\r") + QDir::toNativeSeparators(path)
                  + QStringLiteral("\r\r") + copy.reason
                  + QStringLiteral("。\r\r文件已损坏或不是本系统导出的光盘资料，无法浏览患者资料！"));
    } else if (copy.db && copy.db->isOpen()) {
        // The worker that opened the connection is done with it: from now on only this thread
        // uses it.
        ADOConMain = std::move(*copy.db);
    }
    if (ADOConMain.isOpen())
        settings.open(&ADOConMain);
    else
        settings.close();
    m_copyTaken = true;
    emit copyReady();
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
