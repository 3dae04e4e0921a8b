// Finding the digitizer, for the commands that find it themselves: the
// device discovery opens is the one their link talks to.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "flash/command_context.h"
#include "hid/report/device_description.h"

namespace korvane {

class DeviceFinder {
public:
    DeviceFinder(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer, DiscoveryTarget target)
        : m_bus(bus), m_dialog(dialog), m_digitizer(digitizer), m_target(std::move(target)) {}
    explicit DeviceFinder(const CommandContext& context)
        : DeviceFinder(context.bus, context.dialog, context.digitizer, context.Discovery()) {}

    // One run of discovery. Given `shownOnce`, a text it holds is not shown
    // again and each text shown is added to it, so that runs in a row say
    // each failure once.
    std::optional<DeviceDescription> Find(std::set<std::string>* shownOnce = nullptr);
    // What the last run found; nothing before the first, or when it found
    // no device.
    const std::optional<DeviceDescription>& LastFound() const { return m_lastFound; }

private:
    HidBus& m_bus;
    DialogPort& m_dialog;
    CDigitizer& m_digitizer;
    DiscoveryTarget m_target;
    std::optional<DeviceDescription> m_lastFound;
};

}  // namespace korvane
