#include "workstation/core/StartupDatabase.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "platform/sql/SqlError.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/UDMMain.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QCursor>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

MainDatabaseStart::MainDatabaseStart(const QString &databasePath, const QString &copyPath)
    : m_databasePath(databasePath), m_copyPath(copyPath)
{
}

MainDatabaseStart::~MainDatabaseStart()
{
    // A worker must not outlive the paths and the data module it reports to.
    m_open.waitForFinished();
    m_check.waitForFinished();
}

void MainDatabaseStart::begin()
{
    if (m_begun || !QFile::exists(m_databasePath))
        return;
    m_begun = true;
    const QString path = m_databasePath;
    m_open = QtConcurrent::run([path] {
        auto db = std::make_shared<sql::Database>();
        try {
            db->open(path, DBPasswordBytes());
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "main database not opened:" << e.message();
        }
        return db;
    });
    // Opening is not enough: an empty file or one without the program's tables or users opens too.
    m_check = QtConcurrent::run([path] {
        return DatabaseFileFitness(path, DatabaseUse::Workstation, true).reason;
    });
}

void MainDatabaseStart::attach(TDMMain *dm)
{
    m_dm = dm;
    begin();
    if (!m_begun) {
        // No file to open: the data module passes over the failed connection as ever.
        dm->openMainConnection();
        m_connected = m_sound = true;
        emit connected();
        return;
    }
    auto *openWatcher = new QFutureWatcher<std::shared_ptr<sql::Database>>(this);
    connect(openWatcher, &QFutureWatcherBase::finished, this, &MainDatabaseStart::takeConnection);
    openWatcher->setFuture(m_open);
    auto *checkWatcher = new QFutureWatcher<QString>(this);
    connect(checkWatcher, &QFutureWatcherBase::finished, this,
            [this] { checked(m_check.result()); });
    checkWatcher->setFuture(m_check);
}

void MainDatabaseStart::takeConnection()
{
    if (m_connected || !m_dm)
        return;
    m_dm->adoptMainConnection(std::move(*m_open.result()));
    m_connected = true;
    emit connected();
    if (ready())
        emit settled();
}

void MainDatabaseStart::checked(const QString &problem)
{
    if (problem.isEmpty()) {
        m_sound = true;
        if (ready())
            emit settled();
        return;
    }
    qCWarning(lcSql) << "main database damaged:" << problem.left(400);
    // The connection must be closed before the file can be set aside.
    m_open.waitForFinished();
    takeConnection();
    m_dm->adoptMainConnection(sql::Database());
    if (RestoreDamagedDatabase(m_databasePath, m_copyPath)) {
        m_dm->openMainConnection();
        m_sound = true;
        emit connected();
    } else {
        m_ending = true;
        emit programMustEnd();
    }
    emit settled();
}

bool MainDatabaseStart::waitUntilReady()
{
    if (!m_ending && !ready()) {
        QEventLoop loop;
        connect(this, &MainDatabaseStart::settled, &loop, &QEventLoop::quit);
        connect(this, &MainDatabaseStart::programMustEnd, &loop, &QEventLoop::quit);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        loop.exec();
        QGuiApplication::restoreOverrideCursor();
    }
    return !m_ending && ready();
}
