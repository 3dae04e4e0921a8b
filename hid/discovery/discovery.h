// Discovery: finds the digitizer among the present HID interfaces, opens it,
// reports its capabilities and records its firmware version.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dialog_port.h"
#include "hid/bus/hid_bus.h"
#include "hid/discovery/device_selector.h"
#include "hid/discovery/digitizer.h"
#include "hid/report/device_description.h"

namespace korvane {

// Only the first interfaces in enumeration order are examined.
inline constexpr int kDiscoveryIndexLimit = 30;

struct DiscoveryTarget {
    std::string fwVersionFile;  // where the version record is written; empty: it is not
    // When given: the messages shown so far, so that a command running
    // discovery twice in a row says each failure once (the device not
    // found, the version record not written).
    std::set<std::string>* shownOnce = nullptr;
    DeviceSelector device = {};  // the one interface to consider, or any
};

// Whether discovery looks at an interface at all, before opening it: within
// the index limit, a path the device record holds, a device marker, and the
// interface --device names if any. The pen-collection test follows.
bool DiscoveryConsiders(int index, const std::string& path, const std::optional<std::string>& name,
                        const DeviceSelector& selector);

// When the selector names no interface that is present: what to tell the
// user, the interfaces present one line each after the first. Empty when it
// names one, or names none.
std::vector<std::string> UnknownDeviceReport(HidBus& bus, const DeviceSelector& selector);

// How to get at digitizer nodes that could not be opened for lack of
// permission.
std::string PermissionHint(const std::vector<std::string>& nodes);

// The name of the device of the interface with this path, where it is
// present and the platform names it.
std::optional<std::string> NameOfInterface(HidBus& bus, const std::string& path);

// Whether discovery would find the digitizer now (the one selector names, if
// any); shows nothing and leaves nothing open.
bool DigitizerPresent(HidBus& bus, const DeviceSelector& selector = {});

// Waits until discovery would find the digitizer, as after its restart,
// looking every `pollMs`: it is back when two looks in a row find it, so
// that a device still leaving the bus is not taken for it. False when it
// has not come after `tries` looks.
bool AwaitDigitizer(HidBus& bus, Clock& clock, int tries, uint32_t pollMs, const DeviceSelector& selector = {});

// On success the device is left open in digitizer.m_hDevice, and what was
// learned of it (the capability report's facts) is returned.
std::optional<DeviceDescription> RunDiscovery(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer,
                                              const DiscoveryTarget& target);

}  // namespace korvane
