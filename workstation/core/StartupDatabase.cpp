#include "workstation/core/StartupDatabase.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/WriteGate.h"
#include "platform/ui/MessageService.h"
#include "workstation/core/DatabaseWaitNotice.h"
#include "workstation/core/StartupCheck.h"
#include "workstation/core/UDMMain.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// The bytes the thread has read from files so far (the kernel's count), -1 when not known.
qint64 bytesReadByThread(int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/io", tid);
    FILE *io = std::fopen(path, "r");
    if (!io)
        return -1;
    long long read = -1;
    if (std::fscanf(io, "rchar: %lld", &read) != 1)
        read = -1;
    std::fclose(io);
    return read;
}

} // namespace

// How far the check of every page is: it reads the file once from start to end, so the bytes its
// thread has read since it began tell it.
struct MainDatabaseStart::CheckReading
{
    qint64 size = 0;
    std::atomic<int> tid{0};
    std::atomic<qint64> before{0};
};

MainDatabaseStart::MainDatabaseStart(const QString &databasePath, const QString &copyPath,
                                     qint64 waitedCheckBytes, FileCheck check)
    : m_databasePath(databasePath), m_copyPath(copyPath), m_waitedCheckBytes(waitedCheckBytes),
      m_fileCheck(std::move(check))
{
}

MainDatabaseStart::~MainDatabaseStart()
{
    // A write after this object is gone waits for the verdict without the event loop.
    *m_waitOnUiThread = nullptr;
    // A worker must not outlive the paths and the data module it reports to.
    m_open.waitForFinished();
    m_check.waitForFinished();
}

void MainDatabaseStart::begin()
{
    if (m_begun || !QFile::exists(m_databasePath))
        return;
    m_begun = true;
    m_waitForCheck = QFileInfo(m_databasePath).size() <= m_waitedCheckBytes;
    const QString path = m_databasePath;
    // Opening is not enough: an empty file or one without the program's tables or users opens
    // too, and only reading every page finds a damaged one.
    const FileCheck fileCheck = m_fileCheck;
    m_checkReading = std::make_shared<CheckReading>();
    m_checkReading->size = QFileInfo(m_databasePath).size();
    const auto checkFile = [path, fileCheck, reading = m_checkReading] {
        reading->before = bytesReadByThread(int(::gettid()));
        reading->tid = int(::gettid());
        return fileCheck ? fileCheck(path)
                         : DatabaseFileFitness(path, DatabaseUse::Workstation, true).reason;
    };
    // The login waits for the opening and for a small file's check; a large file's check
    // (seconds at a clinic's scale) runs on while the user works and gives way to that work.
    m_check = m_waitForCheck ? QtConcurrent::run(checkFile) : m_threads.run(checkFile);
    const QFuture<QString> check = m_check;
    const auto waitOnUiThread = m_waitOnUiThread;
    m_open = QtConcurrent::run([path, check, waitOnUiThread] {
        Opened opened{std::make_shared<sql::Database>(), QString()};
        try {
            opened.db->open(path, DBPasswordBytes());
            // The tables and the users are read from the schema and two small tables: cheap
            // enough to know before the login whether the file can serve at all.
            const DatabaseFitness fitness = CheckDatabaseFitness(*opened.db, DatabaseUse::Workstation);
            if (!fitness.usable())
                opened.problem = fitness.reason;
        } catch (const sql::SqlError &e) {
            qCWarning(lcSql) << "main database not opened:" << e.message();
            opened.problem = e.message().isEmpty() ? QStringLiteral("unreadable") : e.message();
        }
        opened.db->setWriteGate(std::make_shared<sql::WriteGate>([check, waitOnUiThread]() {
            QFuture<QString> verdict = check;
            // The window's thread goes on painting while it waits, and deals with a damaged
            // file before the write is refused.
            if (*waitOnUiThread &&
                QThread::currentThread() == QCoreApplication::instance()->thread())
                (*waitOnUiThread)();
            verdict.waitForFinished();
            const QString problem = verdict.result();
            return problem.isEmpty() ? problem
                                     : QStringLiteral("系统数据库文件已损坏，不能写入：\r\r") + problem;
        }));
        return opened;
    });
}

void MainDatabaseStart::attach(TDMMain *dm)
{
    m_dm = dm;
    begin();
    *m_waitOnUiThread = [this] { waitShowingWhy(); };
    if (!m_begun) {
        // No file to open: the data module passes over the failed connection as ever.
        dm->openMainConnection();
        m_connected = m_fit = m_sound = true;
        emit connected();
        return;
    }
    auto *openWatcher = new QFutureWatcher<Opened>(this);
    connect(openWatcher, &QFutureWatcherBase::finished, this, &MainDatabaseStart::takeConnection);
    openWatcher->setFuture(m_open);
    auto *checkWatcher = new QFutureWatcher<QString>(this);
    connect(checkWatcher, &QFutureWatcherBase::finished, this, [this] { verdict(m_check.result()); });
    checkWatcher->setFuture(m_check);
}

bool MainDatabaseStart::ready() const
{
    return !m_ending && m_connected && m_fit && (m_sound || !m_waitForCheck);
}

void MainDatabaseStart::takeConnection()
{
    if (m_connected || !m_dm)
        return;
    const Opened opened = m_open.result();
    m_dm->adoptMainConnection(std::move(*opened.db));
    m_connected = true;
    if (!opened.problem.isEmpty()) {
        damaged(opened.problem);
        return;
    }
    m_fit = true;
    // The defaults a file it never opened lacks (the data folders) are stored once it is known
    // sound: the first login does not wait for the check of every page to write them.
    if (!m_sound)
        m_dm->settings.holdDefaults();
    emit connected();
    if (m_sound)
        verdict(QString());
    if (ready())
        emit settled();
}

void MainDatabaseStart::verdict(const QString &problem)
{
    if (!problem.isEmpty()) {
        damaged(problem);
        emit verdictDealtWith();
        return;
    }
    m_sound = true;
    if (!m_connected || !m_fit)
        return;
    m_dm->settings.releaseDefaults();
    std::vector<std::function<void()>> work;
    work.swap(m_whenSound);
    for (const auto &w : work)
        w();
    emit verdictDealtWith();
    if (ready())
        emit settled();
}

void MainDatabaseStart::damaged(const QString &problem)
{
    if (m_damageSeen || !m_dm)
        return;
    m_damageSeen = true;
    m_whenSound.clear();
    qCWarning(lcSql) << "main database damaged:" << problem.left(400);
    // The connection must be closed before the file can be set aside.
    m_open.waitForFinished();
    if (!m_connected) {
        m_dm->adoptMainConnection(std::move(*m_open.result().db));
        m_connected = true;
    }
    m_dm->adoptMainConnection(sql::Database());
    if (!m_workBegun) {
        const bool restored = RestoreDamagedDatabase(m_databasePath, m_copyPath);
        if (restored) {
            m_dm->openMainConnection();
            m_fit = m_sound = true;
            emit connected();
        } else {
            m_ending = true;
            emit programMustEnd();
        }
        emit settled();
        return;
    }
    // The user has been working on what the damaged file showed: none of it may go on, neither
    // on the copy nor into the exit's compaction and automatic copy. The program ends here; the
    // question comes at once, over the notice of a command that waited for this verdict.
    m_ending = true;
    while (m_notice && m_notice->isVisible())
        m_notice->end();
    TDatabaseWaitNotice &notice = this->notice();
    const bool restored = RestoreDamagedDatabase(
        m_databasePath, m_copyPath, QString(), DamageFound::WhileRunning,
        [&notice](const std::function<void()> &step) {
            notice.display(QStringLiteral("系统数据库文件已损坏，正在处理备份的数据库文件，请稍候……"));
            notice.begin();
            TDatabaseWaitNotice::runAside(step);
            notice.end();
        });
    if (restored)
        ShowInfo(QStringLiteral("系统数据库文件已用自动备份文件恢复，请重新启动系统。"));
    // The command that waited for the verdict now fails; its own boxes would stand over the end.
    ui::SetMessagesSilenced(true);
    // Leaves every event loop, the main one included, without closing the windows (closing the
    // main window would offer the exit's work).
    QCoreApplication::exit(restored ? 0 : 1);
    emit endedAfterLogin(restored ? 0 : 1);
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
    if (!ready())
        return false;
    // From here on the user works with what the file holds.
    m_workBegun = true;
    return true;
}

bool MainDatabaseStart::waitForVerdict()
{
    if (!m_begun || m_ending)
        return !m_ending;
    if (!m_sound && !m_damageSeen)
        waitShowingWhy();
    return !m_ending;
}

TDatabaseWaitNotice &MainDatabaseStart::notice()
{
    if (!m_notice)
        m_notice = std::make_unique<TDatabaseWaitNotice>();
    return *m_notice;
}

void MainDatabaseStart::waitShowingWhy()
{
    if (m_sound || m_damageSeen || m_ending)
        return;
    if (m_check.isFinished()) {
        verdict(m_check.result());
        return;
    }
    // The check's watcher deals with the verdict in this loop: a damaged file's question comes
    // from here, at once.
    QEventLoop loop;
    connect(this, &MainDatabaseStart::verdictDealtWith, &loop, &QEventLoop::quit);
    notice().display(QStringLiteral("系统正在检查数据库文件，检查完成后继续您的操作，请稍候……"),
                     [this] { return checkPercent(); });
    // The notice, application modal, takes the clicks and keys meant for the windows beneath it:
    // nothing starts anew meanwhile (held back instead, they would start the same command again
    // once the wait is over).
    notice().begin();
    loop.exec();
    if (m_notice)
        m_notice->end();
}

int MainDatabaseStart::checkPercent() const
{
    if (!m_checkReading || m_checkReading->size <= 0)
        return -1;
    if (m_check.isFinished())
        return 100;
    const int tid = m_checkReading->tid;
    const qint64 before = m_checkReading->before;
    const qint64 now = tid ? bytesReadByThread(tid) : -1;
    if (now < 0 || before < 0)
        return -1;
    return int(std::clamp<qint64>((now - before) * 100 / m_checkReading->size, 0, 99));
}

void MainDatabaseStart::whenSound(std::function<void()> work)
{
    if (m_ending || m_damageSeen)
        return;
    if (!m_begun || (m_sound && m_connected && m_fit))
        work();
    else
        m_whenSound.push_back(std::move(work));
}
