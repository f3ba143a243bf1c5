#pragma once

#include <QString>

namespace sys {

// Hands a document or program to the desktop, as a double-click would.
class ShellService
{
public:
    virtual ~ShellService() = default;
    // True when the desktop accepted the file.
    virtual bool open(const QString &fileName) = 0;
};

class DesktopShellService final : public ShellService
{
public:
    bool open(const QString &fileName) override;
};

} // namespace sys
