// What the commands work with; all of it outlives them.
#pragma once

#include <string>

#include "core/clock.h"
#include "core/dialog_port.h"
#include "hid/bus/hid_bus.h"
#include "hid/discovery/device_selector.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/discovery.h"
#include "image/firmware_images.h"

namespace korvane {

struct CommandContext {
    HidBus& bus;
    Clock& clock;
    DialogPort& dialog;
    CDigitizer& digitizer;
    CFirmwareImages& images;
    std::string fwVersionFile;   // where discovery records the firmware version
    DeviceSelector device = {};  // --device: the one interface discovery may choose

    DiscoveryTarget Discovery() const { return {.fwVersionFile = fwVersionFile, .device = device}; }
};

}  // namespace korvane
