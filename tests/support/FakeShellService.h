#pragma once

#include "platform/system/ShellService.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace testing {

// Records what the code under test would hand to the desktop, and opens nothing.
class FakeShellService final : public sys::ShellService
{
public:
    bool open(const QString &fileName) override
    {
        opened << fileName;
        return accept;
    }
    QStringList opened;
    // What the desktop answers: false when it has nothing that shows the file.
    bool accept = true;
};

// A text file the exports write in the system's Chinese code page; "" when it cannot be read.
inline QString ReadGb18030File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("GB18030");
    return decoder.decode(file.readAll());
}

} // namespace testing
