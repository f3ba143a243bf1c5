#pragma once

namespace sys {

// Switching the computer off at the end of the day.
class PowerService
{
public:
    virtual ~PowerService() = default;
    // Asks the system to power off; other programs may still refuse. False when the request
    // could not be made.
    virtual bool powerOff() = 0;
};

// systemd-logind over the system bus.
class LogindPowerService final : public PowerService
{
public:
    bool powerOff() override;
};

} // namespace sys
