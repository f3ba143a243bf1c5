#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace sql {

// Holds back the first change to a database until a verdict on the file is in: a connection may
// read a file whose check of every page is still running, but must not write to it, since a
// write into a damaged file spreads the damage. The verdict is asked for once, by the first
// statement that would change the file (waiting for it there), and kept.
class WriteGate
{
public:
    // verdict: empty when the file may be written, otherwise why not (for the user). It may block
    // until the verdict is known, on the thread of the write that asks. Until one answer is kept it
    // may be asked again (by a write on another thread, or by one made while the first waits), and
    // must give the same answer each time.
    explicit WriteGate(std::function<QString()> verdict);

    // Returns when writing is allowed; raises SqlError with the reason when it is refused.
    // statement names what was about to run, for the log.
    void pass(const QString &statement);
    // Whether the verdict is in and allows writing (never waits).
    bool open() const { return m_state.load() == State::Open; }

private:
    enum class State { Waiting, Open, Refused };
    std::mutex m_mutex;
    std::function<QString()> m_verdict;
    std::atomic<State> m_state{State::Waiting};
    QString m_reason;
};

} // namespace sql
