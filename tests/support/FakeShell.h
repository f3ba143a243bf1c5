#pragma once

#include "platform/system/ShellService.h"

#include <QStringList>

namespace testing {

// Records every file handed to the desktop instead of opening it.
class FakeShell final : public sys::ShellService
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
