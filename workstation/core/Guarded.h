#pragma once

#include "common/Helpers.h"
#include "platform/sql/SqlError.h"

#include <exception>

// Runs a command handler so that no exception leaves it: the error box tells the user and the
// command ends.
template <typename Fn>
void guarded(Fn &&fn)
{
    try {
        fn();
    } catch (const sql::SqlError &e) {
        ShowError(e.message());
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    }
}
