#include "platform/video/CompressionQueue.h"

#include "platform/system/Files.h"
#include "platform/video/AviFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace video {

namespace {

QString normalised(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

struct CompressionQueue::Impl
{
    struct Job
    {
        QString path;
        QString encoder;
    };

    CompressionQueue *q;
    mutable std::mutex mutex;
    std::condition_variable wake; // a job, or the end
    std::condition_variable done; // a job ended
    std::deque<Job> waiting;
    QString running;
    std::atomic<bool> cancelRunning{false};
    bool ending = false;
    std::function<void(int, int)> waiter; // the progress of waitUntilIdle
    std::thread thread;

    explicit Impl(CompressionQueue *owner) : q(owner) {}

    int left() const { return int(waiting.size()) + (running.isEmpty() ? 0 : 1); }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ending || !waiting.empty(); });
            if (ending)
                return;
            const Job job = waiting.front();
            waiting.pop_front();
            running = job.path;
            cancelRunning = false;
            lock.unlock();

            RewriteControl control;
            control.cancel = &cancelRunning;
            control.progress = [this, path = job.path](int percent) {
                int count = 0;
                {
                    std::lock_guard guard(mutex);
                    count = left();
                    if (waiter)
                        waiter(percent, count);
                }
                emit q->progress(path, percent, count);
            };
            QString error;
            const bool ok = CompressAvi(job.path, job.encoder, &error, control);

            lock.lock();
            const bool stopped = cancelRunning;
            // Done or failed (the failure is told), it is not taken up again; stopped, it is by
            // whatever stopped it: a deletion removes the mark, leaving keeps it for the next run.
            if (!stopped)
                RemoveCompressionMark(job.path);
            running.clear();
            done.notify_all();
            if (!stopped) {
                lock.unlock();
                emit q->finished(job.path, ok ? QString() : error);
                lock.lock();
            }
        }
    }
};

CompressionQueue::CompressionQueue(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    d->thread = std::thread([this] { d->run(); });
}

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
    d->thread.join();
}

void CompressionQueue::enqueue(const QString &path, const QString &encoder)
{
    const QString file = normalised(path);
    {
        std::lock_guard lock(d->mutex);
        if (d->running == file)
            return;
        for (const Impl::Job &job : d->waiting)
            if (job.path == file)
                return;
        d->waiting.push_back({file, encoder});
    }
    d->wake.notify_all();
}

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
    d->cancelRunning = true;
    // Its scratch file is gone and the raw file untouched once it has ended.
    d->done.wait(lock, [&] { return d->running != file; });
    return true;
}

bool CompressionQueue::contains(const QString &path) const
{
    return files().contains(normalised(path));
}

QStringList CompressionQueue::files() const
{
    std::lock_guard lock(d->mutex);
    QStringList out;
    if (!d->running.isEmpty())
        out << d->running;
    for (const Impl::Job &job : d->waiting)
        out << job.path;
    return out;
}

bool CompressionQueue::isIdle() const
{
    std::lock_guard lock(d->mutex);
    return d->left() == 0;
}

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
