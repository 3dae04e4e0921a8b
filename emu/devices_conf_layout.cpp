/*
 * Works out which indices and paths a device's interfaces take under each descriptor it may
 * enumerate with, and refuses a configuration where they do not fit. CheckReach looks at one
 * device alone, against the limits of index and path length. LayoutCheck::Add remembers what
 * earlier devices claimed, so one LayoutCheck has to see all the devices that share a bus. Both
 * report through the ConfReader and return its false.
 */
#include "emu/devices_conf_layout.h"

#include <algorithm>
#include <set>
#include <vector>

#include "emu/tarvo_descriptors.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/interface_path.h"

namespace korvane::emu {

namespace {

// How many interfaces the device presents with each descriptor it may
// enumerate with: a Tarvo device's firmware one (its own or the model's) and
// its bootloader's; a plain device's only one.
std::vector<size_t> InterfaceCounts(const EmulatedDeviceConfig& d) {
    if (d.model == DeviceModelKind::Plain) return {InterfaceCount(d.descriptor)};
    // A count of 0 lets a replay device through both checks: CheckReach returns early, and Add
    // claims nothing.
    if (d.model == DeviceModelKind::Replay) return {0};  // its trace's interfaces
    return {InterfaceCount(d.descriptor.empty() ? TarvoFirmwareDescriptor() : d.descriptor),
            InterfaceCount(TarvoBootloaderDescriptor())};
}

}  // namespace

bool CheckReach(const EmulatedDeviceConfig& d, const ConfEntry& index, const ConfEntry& path, ConfReader& reader) {
    const std::vector<size_t> counts = InterfaceCounts(d);
    // InterfaceCounts returns at least one count in each branch, so there is a maximum to
    // dereference.
    const size_t most = *std::max_element(counts.begin(), counts.end());
    if (most == 0) return true;
    // The early return for 0 keeps most - 1 from wrapping. Index 254 with two collections ends at
    // 255 and passes; with three it ends at 256 and is refused.
    const size_t last = static_cast<size_t>(d.index) + most - 1;
    if (last > static_cast<size_t>(kMaxInterfaceIndex)) {
        return reader.Fail(index.line, "index " + std::to_string(d.index) + " with " + std::to_string(most) +
                                           " top-level collections puts an interface at " + std::to_string(last) +
                                           ", past the highest index " + std::to_string(kMaxInterfaceIndex));
    }
    const std::string longest = d.path + CollectionSuffix(most - 1, most);
    if (longest.size() > kMaxDevicePathLength) {
        return reader.Fail(path.line, "path \"" + longest + "\" is " + std::to_string(longest.size()) +
                                          " characters; discovery reads paths of at most " +
                                          std::to_string(kMaxDevicePathLength));
    }
    return true;
}

bool LayoutCheck::Add(const EmulatedDeviceConfig& d) {
    const std::string taken = " is already taken by the device of line ";
    const std::vector<size_t> counts = InterfaceCounts(d);
    const size_t most = *std::max_element(counts.begin(), counts.end());
    // Indices run on from d.index, so the larger count covers those of the smaller one too. A
    // device at index 3 with two interfaces claims 3 and 4.
    for (size_t c = 0; c < most; ++c) {
        const int index = d.index + static_cast<int>(c);
        if (auto [it, fresh] = m_indices.emplace(index, d.line); !fresh) {
            return m_reader.Fail(d.line,
                                 "interface index " + std::to_string(index) + taken + std::to_string(it->second));
        }
    }
    // The suffix depends on the count as well as the place, so both descriptors' paths are
    // claimed. The set merges those they share, which would otherwise make the device clash with
    // itself in m_paths.
    std::set<std::string> paths;
    for (size_t count : counts) {
        for (size_t c = 0; c < count; ++c) paths.insert(d.path + CollectionSuffix(c, count));
    }
    for (const std::string& path : paths) {
        // emplace leaves an existing entry as it is, so it->second is the line of the device that
        // claimed the path first.
        if (auto [it, fresh] = m_paths.emplace(path, d.line); !fresh) {
            return m_reader.Fail(d.line, "path " + path + taken + std::to_string(it->second));
        }
    }
    return true;
}

}  // namespace korvane::emu
