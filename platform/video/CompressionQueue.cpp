/*
 * Runs repairs and compressions of recordings one at a time on a worker thread, while other
 * threads add, inspect, cancel or wait for jobs. One mutex guards the waiting deque, the running
 * path and the repair bookkeeping. wake tells the worker that a job or the end has arrived; done
 * tells waiters that a job or repair has ended. A repair job may carry an encoder, and then its
 * compression runs right after it on the same turn. repairNow can take a waiting repair and run it
 * on its caller's thread, listing the file in repairedElsewhere so it still counts as busy.
 */
#include "platform/video/CompressionQueue.h"

#include "platform/system/Files.h"
#include "platform/video/AviFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

// Paths are made absolute before they are stored or compared, so a relative and an absolute name
// of one file match one job.
QString normalised(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

// Worker state; apart from q, thread and cancelRunning, every field is read and written under
// mutex.
struct CompressionQueue::Impl
{
    struct Job
    {
        QString path;
        QString encoder; // empty: a repair with no compression after it
        // True: RepairAvi runs first, then compression with encoder when encoder is non-empty.
        bool repair = false;
    };

    CompressionQueue *q;
    mutable std::mutex mutex;
    std::condition_variable wake; // a job, or the end
    std::condition_variable done; // a job, or a repair, ended
    std::deque<Job> waiting;
    // Path of the job the worker is on; empty while idle.
    QString running;
    bool runningRepair = false;
    // Repairs that repairNow runs on its caller's thread: the files are busy all the same.
    QStringList repairedElsewhere;
    // How the last repair run here ended, for repairNow's caller waiting for it.
    QString lastRepairPath, lastRepairError;
    // Passed to each rewrite as its cancel flag and reset when a job starts.
    std::atomic<bool> cancelRunning{false};
    // Set by the destructor; the worker returns at its next wait, and no compression follows a
    // repair once it is set.
    bool ending = false;
    std::function<void(int, int)> waiter;  // the progress of waitUntilIdle
    std::function<void(int)> repairWaiter; // the progress of repairNow waiting for a running repair
    std::thread thread;

    explicit Impl(CompressionQueue *owner) : q(owner) {}

    // Jobs not yet finished: the waiting ones plus the running one; repairs run by repairNow are
    // not counted.
    int left() const { return int(waiting.size()) + (running.isEmpty() ? 0 : 1); }

    // A file is held while it runs, is repaired elsewhere or waits, whatever the kind of job.
    bool holds(const QString &file) const
    {
        if (running == file || repairedElsewhere.contains(file))
            return true;
        for (const Job &job : waiting)
            if (job.path == file)
                return true;
        return false;
    }

    void add(const Job &job)
    {
        {
            std::lock_guard lock(mutex);
            // A second request for a held file is ignored, even a repair for a file that only
            // waits for compression.
            if (holds(job.path))
                return;
            waiting.push_back(job);
        }
        wake.notify_all();
    }

    // The progress callback runs on the rewriting thread. It calls the waiters with the mutex
    // held, then emits only after releasing it, so connected slots do not run under the mutex.
    RewriteControl controlFor(const QString &path, bool repair)
    {
        RewriteControl control;
        control.cancel = &cancelRunning;
        control.progress = [this, path, repair](int percent) {
            int count = 0;
            {
                std::lock_guard guard(mutex);
                count = left();
                if (waiter)
                    waiter(percent, count);
                if (repair && repairWaiter)
                    repairWaiter(percent);
            }
            emit q->progress(path, percent, count, repair);
        };
        return control;
    }

    // Runs the job's repair; true when the compression that may follow it is to run.
    bool repair(const Job &job, std::unique_lock<std::mutex> &lock)
    {
        // Unlocked for the rewrite so that other threads can enqueue, cancel or wait while it
        // runs.
        lock.unlock();
        QString error;
        const bool ok = RepairAvi(job.path, &error, controlFor(job.path, true));
        lock.lock();
        // Read before the next job resets it; a stopped repair neither emits repaired nor lets
        // compression follow.
        const bool stopped = cancelRunning;
        runningRepair = false;
        // Recorded for repairNow callers woken by done, who compare it with their own file.
        lastRepairPath = job.path;
        lastRepairError = ok ? QString() : error;
        done.notify_all();
        if (!stopped) {
            lock.unlock();
            emit q->repaired(job.path, lastRepairError);
            lock.lock();
        }
        // An unrepaired recording keeps its compression mark: it is compressed once a later
        // repair succeeds.
        return ok && !stopped && !job.encoder.isEmpty() && !ending;
    }

    void compress(const Job &job, std::unique_lock<std::mutex> &lock)
    {
        lock.unlock();
        QString error;
        // Unlocked for the same reason as the repair: a compression can take long.
        const bool ok = CompressAvi(job.path, job.encoder, &error, controlFor(job.path, false));
        lock.lock();
        const bool stopped = cancelRunning;
        // Done or failed (the failure is told), it is not taken up again; stopped, it is by
        // whatever stopped it: a deletion removes the mark, leaving keeps it for the next run.
        if (!stopped)
            RemoveCompressionMark(job.path);
        if (!stopped) {
            lock.unlock();
            emit q->finished(job.path, ok ? QString() : error);
            lock.lock();
        }
    }

    // Takes jobs in order, holding the lock except while a rewrite or a signal runs.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // Ending wins over waiting jobs, which the destructor clears as well.
            wake.wait(lock, [this] { return ending || !waiting.empty(); });
            if (ending)
                return;
            const Job job = waiting.front();
            waiting.pop_front();
            running = job.path;
            runningRepair = job.repair;
            // Clears a cancel aimed at an earlier job so that it does not stop this one.
            cancelRunning = false;
            if (!job.repair || repair(job, lock))
                compress(job, lock);
            // Cleared only after both steps, so cancel and waitUntilIdle see the file as busy
            // until any compression that follows a repair has ended.
            running.clear();
            done.notify_all();
        }
    }
};

CompressionQueue::CompressionQueue(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    // The worker starts at once and runs until the destructor joins it.
    d->thread = std::thread([this] { d->run(); });
}

// Cancels the running rewrite, whose original file stays, and drops waiting jobs without touching
// their compression marks.
CompressionQueue::~CompressionQueue()
{
    {
        std::lock_guard lock(d->mutex);
        d->ending = true;
        if (!d->waiting.empty() || !d->running.isEmpty())
            qCWarning(lcVideo) << "compression stopped, raw recordings kept:" << d->left();
        d->waiting.clear();
        d->cancelRunning = true;
    }
    d->wake.notify_all();
    // Waits for the running rewrite to see the cancel flag and end.
    d->thread.join();
}

void CompressionQueue::enqueue(const QString &path, const QString &encoder)
{
    d->add({normalised(path), encoder, false});
}

void CompressionQueue::enqueueRepair(const QString &path, const QString &encoder)
{
    d->add({normalised(path), encoder, true});
}

// True while a repair of the file runs on the worker, waits, or is run by repairNow; a compression
// job alone does not count.
bool CompressionQueue::repairs(const QString &path) const
{
    const QString file = normalised(path);
    std::lock_guard lock(d->mutex);
    if ((d->running == file && d->runningRepair) || d->repairedElsewhere.contains(file))
        return true;
    for (const Impl::Job &job : d->waiting)
        if (job.path == file && job.repair)
            return true;
    return false;
}

// Three cases: the worker is repairing the file, so wait and report its outcome; a repair is
// waiting, so run it here and queue its compression; or neither, so report how the last repair
// ended, or whether the file still looks unfinished.
bool CompressionQueue::repairNow(const QString &path, QString *error, const std::function<void(int)> &progress)
{
    const QString file = normalised(path);
    std::unique_lock lock(d->mutex);
    if (d->running == file && d->runningRepair) {
        d->repairWaiter = progress;
        // repairWaiter is called by the running repair's progress callback, under this same mutex.
        d->done.wait(lock, [&] { return !(d->running == file && d->runningRepair); });
        d->repairWaiter = nullptr;
        const bool ok = d->lastRepairPath == file && d->lastRepairError.isEmpty();
        if (error)
            *error = d->lastRepairPath == file ? d->lastRepairError : QStringLiteral("the repair was stopped");
        return ok;
    }
    const auto job = std::find_if(d->waiting.begin(), d->waiting.end(),
                                  [&](const Impl::Job &j) { return j.path == file && j.repair; });
    if (job == d->waiting.end()) {
        // Its repair ended meanwhile.
        const bool failed = d->lastRepairPath == file && !d->lastRepairError.isEmpty();
        if (error)
            *error = failed ? d->lastRepairError : QString();
        return !failed && !AviIsUnfinished(file);
    }
    // The encoder is kept so that compression can be queued after a successful repair; a failed
    // repair leaves the job dropped.
    const QString encoder = job->encoder;
    d->waiting.erase(job);
    // Keeps the file busy for holds, repairs and files while the lock is released.
    d->repairedElsewhere << file;
    lock.unlock();
    RewriteControl control;
    control.progress = progress;
    const bool ok = RepairAvi(file, error, control);
    lock.lock();
    d->repairedElsewhere.removeOne(file);
    // Goes to the back, behind any jobs added meanwhile.
    if (ok && !encoder.isEmpty())
        d->waiting.push_back({file, encoder, false});
    lock.unlock();
    // done wakes waiters that count the remaining jobs; wake lets the worker take up the new
    // compression.
    d->done.notify_all();
    d->wake.notify_all();
    return ok;
}

// Removes waiting repairs, including those that carry a compression, and cancels a running one,
// waiting until the worker has recorded its end. Repairs run by repairNow are left alone.
void CompressionQueue::dropRepairs()
{
    std::unique_lock lock(d->mutex);
    std::erase_if(d->waiting, [](const Impl::Job &job) { return job.repair; });
    if (d->runningRepair) {
        d->cancelRunning = true;
        d->done.wait(lock, [this] { return !d->runningRepair; });
    }
    d->done.notify_all();
}

// The mark is removed even when the file is in no job; returns whether a job was removed or
// stopped.
bool CompressionQueue::cancel(const QString &path)
{
    const QString file = normalised(path);
    RemoveCompressionMark(file);
    std::unique_lock lock(d->mutex);
    for (auto it = d->waiting.begin(); it != d->waiting.end(); ++it) {
        if (it->path == file) {
            d->waiting.erase(it);
            d->done.notify_all();
            return true;
        }
    }
    if (d->running != file)
        return false;
    // A cancelled rewrite leaves the mark and emits nothing; stopping a repair also prevents the
    // compression after it, so running clears soon after.
    d->cancelRunning = true;
    // Its scratch file is gone and the raw file untouched once it has ended.
    d->done.wait(lock, [&] { return d->running != file; });
    return true;
}

bool CompressionQueue::contains(const QString &path) const
{
    return files().contains(normalised(path));
}

// The running file first, then repairNow's files, then waiting jobs in queue order.
QStringList CompressionQueue::files() const
{
    std::lock_guard lock(d->mutex);
    QStringList out;
    if (!d->running.isEmpty())
        out << d->running;
    out << d->repairedElsewhere;
    for (const Impl::Job &job : d->waiting)
        out << job.path;
    return out;
}

bool CompressionQueue::isIdle() const
{
    std::lock_guard lock(d->mutex);
    return d->left() == 0;
}

// Blocks until no job waits or runs on the worker; repairNow's repairs are not counted. progress
// gets the percent and the jobs left on the rewriting thread, with the mutex held.
void CompressionQueue::waitUntilIdle(const std::function<void(int, int)> &progress)
{
    std::unique_lock lock(d->mutex);
    d->waiter = progress;
    d->done.wait(lock, [this] { return d->left() == 0; });
    d->waiter = nullptr;
}

QString CompressionMarkFile(const QString &path)
{
    return path + QStringLiteral(".compress");
}

// Created owner-only and then overwritten with the encoder name; false when the file cannot be
// prepared or written.
bool MarkForCompression(const QString &path, const QString &encoderName)
{
    const QString mark = CompressionMarkFile(path);
    if (!sys::PrepareOwnerOnlyFile(mark))
        return false;
    QFile file(mark);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(encoderName.toUtf8()) < 0) {
        qCWarning(lcVideo) << "cannot mark for compression:" << path;
        return false;
    }
    return true;
}

// Empty when there is no mark or it cannot be read; at most 256 bytes are read, with whitespace
// trimmed.
QString CompressionMarkEncoder(const QString &path)
{
    QFile file(CompressionMarkFile(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An element name is short; anything longer is no mark of ours.
    return QString::fromUtf8(file.read(256)).trimmed();
}

void RemoveCompressionMark(const QString &path)
{
    QFile::remove(CompressionMarkFile(path));
}

} // namespace video
