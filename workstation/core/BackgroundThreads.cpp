#include "workstation/core/BackgroundThreads.h"

#include <sys/resource.h>
#include <unistd.h>

BackgroundThreads::BackgroundThreads(int threads)
{
    m_pool.setMaxThreadCount(threads);
    m_pool.setExpiryTimeout(0);
}

BackgroundThreads::~BackgroundThreads()
{
    m_pool.waitForDone();
}

void BackgroundThreads::yieldToOtherThreads()
{
    // Linux gives every thread a nice value of its own.
    ::setpriority(PRIO_PROCESS, ::gettid(), 19);
}
