// `korvane list`: every HID interface as discovery sees it. Only reads:
// nothing is sent to any device.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hid/bus/hid_bus.h"
#include "hid/discovery/device_selector.h"
#include "hid/report/device_description.h"

namespace korvane {

struct ListedInterface {
    int index = 0;
    std::string path;
    std::optional<std::string> name;          // its device's, which outlives a restart
    bool marker = false;                      // the path carries a device marker
    bool examined = false;                    // within the interfaces discovery examines
    bool pathTooLong = false;                 // longer than the device record holds: discovery passes it over
    bool chosen = false;                      // the one discovery would choose
    std::string error;                        // why it could not be read; empty when it was
    std::optional<DeviceDescription> device;  // when it opened and its capabilities were read
};

// Nothing when the interfaces cannot be enumerated at all. `all`: every
// digitizer is chosen (its first interface discovery would take), as
// --all takes them, instead of the first one found.
std::optional<std::vector<ListedInterface>> ListInterfaces(HidBus& bus, const DeviceSelector& selector,
                                                           bool all = false);

// The name --all knows an interface's device by: the name the platform
// gives it, else its path.
std::string DeviceNameOf(const ListedInterface& entry);

// Why an interface that was read is no digitizer's: no device marker in
// its path, or neither a pen nor a bootloader collection; nothing for one
// that may be (whether discovery takes it is `chosen`).
std::optional<std::string> NotADigitizerBecause(const ListedInterface& entry);

// "pen", "bootloader" or "other".
const char* CollectionName(const HIDP_CAPS& caps);

}  // namespace korvane
