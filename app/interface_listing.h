// `korvane list`: every HID interface as discovery sees it. Only reads.
#pragma once

#include <ostream>

#include "hid/hid_bus.h"

namespace korvane {

// False when the interfaces cannot be enumerated at all.
bool ListInterfaces(HidBus& bus, bool withReports, std::ostream& out);

}  // namespace korvane
