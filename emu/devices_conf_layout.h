// Where an emulated machine's devices present their interfaces: within the
// indices and path lengths discovery reaches, and no two at the same index
// or path.
#pragma once

#include <map>
#include <string>

#include "emu/devices_conf.h"
#include "emu/devices_conf_text.h"

namespace korvane::emu {

// Highest index a device's interface may have.
inline constexpr int kMaxInterfaceIndex = 255;

// Every interface the device may present lies within what discovery can
// reach: indices up to kMaxInterfaceIndex, paths of at most
// kMaxDevicePathLength.
bool CheckReach(const EmulatedDeviceConfig& d, const ConfEntry& index, const ConfEntry& path, ConfReader& reader);

// No two devices may present an interface at the same index or path.
class LayoutCheck {
public:
    explicit LayoutCheck(ConfReader& reader) : m_reader(reader) {}
    bool Add(const EmulatedDeviceConfig& d);

private:
    ConfReader& m_reader;
    std::map<int, int> m_indices;  // interface index: its device's line
    std::map<std::string, int> m_paths;
};

}  // namespace korvane::emu
