// Discovery: finds the digitizer among the present HID interfaces, opens it,
// reports its capabilities and records its firmware version.
#pragma once

#include <string>
#include <vector>

#include "core/dialog_port.h"
#include "hid/clock.h"
#include "hid/digitizer.h"
#include "hid/hid_bus.h"

namespace korvane {

// Only the first interfaces in enumeration order are examined.
inline constexpr int kDiscoveryIndexLimit = 30;
// Capability entries kept of each kind.
inline constexpr size_t kMaxCapsPerKind = 50;

struct DiscoveryTarget {
    std::string fwVersionFile;  // where the version record is written
    // When given: set once a failure to write it has been shown, so that a
    // command running discovery twice in a row says so once.
    bool* writeFailureShown = nullptr;
};

// A device's manufacturer or product string as the report shows it: at most
// 255 bytes, cut at a character boundary, control characters escaped.
std::string DeviceStringText(const std::string& raw);

// How to get at digitizer nodes that could not be opened for lack of
// permission.
std::string PermissionHint(const std::vector<std::string>& nodes);

// Whether discovery would find the digitizer now; shows nothing and leaves
// nothing open.
bool DigitizerPresent(HidBus& bus);

// Waits until discovery would find the digitizer, as after its restart,
// looking every `pollMs`; false when it has not come after `tries` looks.
bool AwaitDigitizer(HidBus& bus, Clock& clock, int tries, uint32_t pollMs);

// On success the device is left open in digitizer.m_hDevice.
void RunDiscovery(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer,
                  const DiscoveryTarget& target);

}  // namespace korvane
