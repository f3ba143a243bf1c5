/*
 * Runs the leftover-deletion pass in three steps. First a worker lists the aside folders under the
 * resolved roots. Then the window's thread settles them against the rows, once the watcher reports
 * that the search has finished. Last, up to RemovalThreads workers remove the folders of committed
 * deletions. The Removal state is held through a shared_ptr, so the workers' counters and stop
 * flag stay valid while they run, and finish clears the running flag and reports how many folders
 * were left.
 */
#include "workstation/records/LeftoverDeletions.h"

#include <QFutureWatcher>
#include <QLoggingCategory>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcRecords)

struct LeftoverDeletions::Removal
{
    QStringList folders;
    // next hands out folder indexes, left counts folders not fully removed, and threads counts the
    // workers still running; the one that brings threads to zero reports the result.
    std::atomic_int next{0};
    std::atomic_int left{0};
    std::atomic_int threads{0};
    std::atomic_bool stop{false};
};

LeftoverDeletions::LeftoverDeletions(ExamRecords &records, QObject *parent)
    : QObject(parent), m_records(records), m_removal(std::make_shared<Removal>())
{
}

LeftoverDeletions::~LeftoverDeletions()
{
    // Setting stop before waiting makes each worker quit at its next file, so waitForDone returns
    // without removing the rest; those folders stay aside for the next start.
    m_removal->stop = true;
    m_threads.waitForDone();
}

void LeftoverDeletions::start()
{
    // A second start while a pass runs is ignored; only finish clears the flag.
    if (m_running)
        return;
    m_running = true;
    auto *watcher = new QFutureWatcher<QList<ExamRecords::AsideFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        found(watcher->result());
    });
    // The roots are resolved here on the window's thread and captured by value, so the worker
    // reads only the file system.
    watcher->setFuture(
        m_threads.run([roots = m_records.resolvedRoots()] { return ExamRecords::FindAsideFolders(roots); }));
}

void LeftoverDeletions::found(const QList<ExamRecords::AsideFolder> &folders)
{
    QStringList putBack;
    const QStringList removable = m_records.SettleAsideFolders(folders, &putBack);
    if (!putBack.isEmpty())
        emit foldersPutBack(putBack);
    if (removable.isEmpty()) {
        finish(0);
        return;
    }
    qCWarning(lcRecords) << "removing" << removable.size() << "folders of deleted examinations";
    remove(removable);
}

void LeftoverDeletions::remove(const QStringList &folders)
{
    Removal &r = *m_removal;
    r.folders = folders;
    // Never more workers than folders: one folder starts one thread, five folders start
    // RemovalThreads.
    r.threads = int(qMin<qsizetype>(RemovalThreads, folders.size()));
    for (int t = r.threads; t > 0; --t) {
        // Each thread takes the next folder; the last to end tells the window.
        // The window is told through this object, which outlives the threads: its destructor
        // waits for them.
        m_threads.run([this, removal = m_removal] {
            Removal &r = *removal;
            for (int i = r.next++; i < r.folders.size() && !r.stop; i = r.next++)
                if (!ExamRecords::RemoveAsideFolders({r.folders.at(i)}, &r.stop))
                    ++r.left;
            // A stopped pass queues no finish, so finished is not emitted while the object is
            // being destroyed.
            if (--r.threads == 0 && !r.stop)
                QMetaObject::invokeMethod(this, [this, left = r.left.load()] { finish(left); },
                                          Qt::QueuedConnection);
        });
    }
}

void LeftoverDeletions::finish(int left)
{
    m_running = false;
    emit finished(left);
}
