/*
 * Runs work on a private pool whose threads each lower their own priority before every task, and
 * destruction waits for queued work.
 */
#include "common/BackgroundThreads.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

BackgroundThreads::BackgroundThreads(int threads, int niceIncrement) : m_niceIncrement(niceIncrement)
{
    m_pool.setMaxThreadCount(threads);
    m_pool.setExpiryTimeout(0);
}

BackgroundThreads::~BackgroundThreads()
{
    m_pool.waitForDone();
}

void BackgroundThreads::lowerThisThread(int niceIncrement)
{
    // Linux gives every thread a nice value of its own.
    const auto thread = id_t(::gettid());
    // Lowest sets nice 19 outright; any other increment is added to the thread's current value and
    // capped at 19.
    const int nice = niceIncrement == Lowest ? 19 : std::min(19, ::getpriority(PRIO_PROCESS, thread) + niceIncrement);
    ::setpriority(PRIO_PROCESS, thread, nice);
}
