#pragma once

#include "platform/system/ShellService.h"

#include <QStringList>

namespace testing {

// Keeps the files handed to the desktop; accepts them unless told otherwise.
class FakeShellService final : public sys::ShellService
{
public:
    bool open(const QString &fileName) override
    {
        opened << fileName;
        return accept;
    }
    QStringList opened;
    bool accept = true;
};

} // namespace testing
