#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Threads for work that runs beside the user's: each counts for less than the program's other
// threads (a higher nice value), so work nobody is waiting for yet never slows down the windows
// being built. A lowered priority cannot be raised again without privileges, so these threads
// serve nothing else and end as soon as they are idle.
class BackgroundThreads
{
public:
    // The lowest priority there is: only the processor time the other threads leave.
    static constexpr int Lowest = -1;
    // niceIncrement: added to the program's nice value, or Lowest.
    explicit BackgroundThreads(int threads, int niceIncrement = Lowest);
    ~BackgroundThreads();
    BackgroundThreads(const BackgroundThreads &) = delete;
    BackgroundThreads &operator=(const BackgroundThreads &) = delete;

    template <typename Work>
    auto run(Work work)
    {
        return QtConcurrent::run(&m_pool, [work = std::move(work), nice = m_niceIncrement]() mutable {
            lowerThisThread(nice);
            return work();
        });
    }
    void waitForDone() { m_pool.waitForDone(); }

private:
    static void lowerThisThread(int niceIncrement);
    QThreadPool m_pool;
    int m_niceIncrement;
};
