#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Threads for work that runs beside the user's: each takes only the processor time that the
// program's other threads leave (the lowest scheduling priority), so work nobody is waiting for
// yet never slows down the windows being built. A lowered priority cannot be raised again without
// privileges, so these threads serve nothing else and end as soon as they are idle.
class BackgroundThreads
{
public:
    explicit BackgroundThreads(int threads);
    ~BackgroundThreads();
    BackgroundThreads(const BackgroundThreads &) = delete;
    BackgroundThreads &operator=(const BackgroundThreads &) = delete;

    template <typename Work>
    auto run(Work work)
    {
        return QtConcurrent::run(&m_pool, [work = std::move(work)]() mutable {
            yieldToOtherThreads();
            return work();
        });
    }
    void waitForDone() { m_pool.waitForDone(); }

private:
    static void yieldToOtherThreads();
    QThreadPool m_pool;
};
