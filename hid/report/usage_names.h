// The names the HID usage tables give usages, for the usages a pen
// digitizer and the devices beside it report: what tells X from Y from the
// pen's pressure in a capability. Vendor pages and usages the tables leave
// unnamed have none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

// "Generic Desktop", "Digitizers", "Button"...
std::optional<std::string> UsagePageName(uint16_t page);
// "X", "Tip Pressure", "Button 3"...
std::optional<std::string> UsageName(uint16_t page, uint16_t usage);

}  // namespace korvane
