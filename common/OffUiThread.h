#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs work on a thread of its own and waits for it with the window painting: timers and paint
// events run meanwhile, user input waits, so the command that started the work cannot be
// started again under it. An exception of the work is thrown again here.
//
// `alongside`, when given, runs here on the calling thread while the work runs (a write that waits
// for the disk, say, overlapping a worker that reads and decodes); the work is waited for in every
// case, and an exception of `alongside` is thrown in place of the work's result.
//
// `events` says what the wait lets through: a caller whose application-modal notice already keeps
// clicks and keys from the windows beneath it lets them through, so that they reach the notice
// instead of being held back and replayed (starting the same command again) once the wait is over.
template<typename Work>
auto RunOffUiThread(Work &&work, const std::function<void()> &alongside = {},
                    QEventLoop::ProcessEventsFlags events = QEventLoop::ExcludeUserInputEvents)
    -> decltype(work())
{
    using Result = decltype(work());
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                result = true;
            } else {
                result.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            thread->wait();
            throw;
        }
    }
    if (!thread->isFinished())
        loop.exec(events);
    thread->wait();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

// A point a worker reaches, which the calling thread's `alongside` part waits for as
// RunOffUiThread waits for the work: timers and paint events run meanwhile, user input waits.
// Made, waited for and destroyed on the calling thread, after the worker's last reach() (as the
// locals of a frame that RunOffUiThread returns to are).
class PaintingWait
{
public:
    // On the worker: the point is reached (each reach lets one wait through).
    void reach()
    {
        m_reached.release();
        // Wakes the calling thread should it be asleep waiting for events.
        QMetaObject::invokeMethod(&m_waker, [] {}, Qt::QueuedConnection);
    }
    // On the calling thread.
    void wait()
    {
        while (!m_reached.tryAcquire())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }

private:
    QSemaphore m_reached;
    QObject m_waker;
};
