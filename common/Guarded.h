#pragma once

#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"

#include <exception>

// How many commands are running, nested ones included. A command that waits for slow work lets
// timers run meanwhile; what a timer would start on its own (a foot switch) waits for none.
inline int &RunningCommands()
{
    static int count = 0;
    return count;
}

// Counts a command as running while it lives.
class CommandRunning
{
public:
    CommandRunning() { ++RunningCommands(); }
    ~CommandRunning() { --RunningCommands(); }
    CommandRunning(const CommandRunning &) = delete;
    CommandRunning &operator=(const CommandRunning &) = delete;
};

// Runs a command handler so that no exception leaves it: the error box tells the user and the
// command ends.
template <typename Fn>
void guarded(Fn &&fn)
{
    CommandRunning running;
    try {
        fn();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("操作没有完成！"), e));
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    }
}
