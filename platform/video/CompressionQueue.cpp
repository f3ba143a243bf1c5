#include "platform/video/CompressionQueue.h"

#include "platform/video/AviFiles.h"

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

} // namespace video
