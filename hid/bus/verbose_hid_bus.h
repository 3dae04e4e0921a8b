// korvane --verbose: a HID bus in front of any other that prints each
// feature report sent and read as a hex line, as hardware tools do, and
// changes nothing else.
#pragma once

#include <ostream>

#include "hid/bus/forwarding_hid_bus.h"

namespace korvane {

class VerboseHidBus final : public ForwardingHidBus {
public:
    VerboseHidBus(HidBus& inner, std::ostream& out) : ForwardingHidBus(inner), m_out(out) {}

    // "> 07 07 00 ..." for a report sent, "< 08 07 00 06" for one read; a
    // failure follows the bytes with its kind and code.
    HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) override;

private:
    void Print(char direction, std::span<const uint8_t> bytes, const HidStatus& status, size_t askedLength = 0);

    std::ostream& m_out;
};

}  // namespace korvane
