/*
 * Walks the HID interfaces present, opens each one that has a path to describe it, and marks those
 * discovery would take. An interface that cannot be opened or read stays in the list with its
 * error text. The name from DeviceNameOf is also the key that limits --all to one chosen interface
 * per device.
 */
#include "app/run/interface_listing.h"

#include <cstdio>
#include <set>

#include "core/number_text.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/discovery.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

// The platform's code beside its kind: an errno value on Linux, a Windows
// error code there.
std::string ErrorText(const HidError& error) {
    return std::string(HidErrorKindText(error.kind)) + " (error " + std::to_string(error.code) + ")";
}

ListedInterface Examine(HidBus& bus, int index, const std::string& path) {
    ListedInterface listed;
    listed.index = index;
    listed.path = path;
    // What the path and index alone tell is filled in before the open, so a failed open still
    // leaves it in the entry.
    listed.marker = HasDeviceMarker(path);
    listed.examined = index < kDiscoveryIndexLimit;
    listed.pathTooLong = path.size() > kMaxDevicePathLength;
    const HidResult<HidHandle> opened = bus.Open(path);
    if (!opened) {
        listed.error = "cannot open: " + ErrorText(opened.Error());
        return listed;
    }
    // The early return above comes before there is a handle; from here both outcomes of the read
    // reach Close.
    const HidHandle handle = *opened;
    if (const HidResult<HidCollectionCaps> preparsed = bus.GetPreparsedData(handle)) {
        listed.device = DescribeDevice(bus, handle, *preparsed);
    } else if (!preparsed.Error().detail.empty()) {
        listed.error = preparsed.Error().detail;
    } else {
        listed.error = "capabilities unreadable: " + ErrorText(preparsed.Error());
    }
    bus.Close(handle);
    return listed;
}

}  // namespace

const char* CollectionName(const HIDP_CAPS& caps) {
    switch (KindOfCollection(caps)) {
        case CollectionKind::Pen: return "pen";
        case CollectionKind::Bootloader: return "bootloader";
        case CollectionKind::Other: break;
    }
    return "other";
}

// Interfaces without a name count as one device each, since their paths differ.
std::string DeviceNameOf(const ListedInterface& entry) { return entry.name.value_or(entry.path); }

std::optional<std::vector<ListedInterface>> ListInterfaces(HidBus& bus, const DeviceSelector& selector, bool all) {
    const HidResult<std::unique_ptr<HidInterfaceList>> present = bus.PresentInterfaces();
    // Distinct from an empty list, which means that no interface was found.
    if (!present) return std::nullopt;
    const HidInterfaceList& interfaces = **present;
    std::vector<ListedInterface> listed;
    std::set<std::string> chosenDevices;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        // A gap is skipped but not closed up: paths at 0 and 2 give two entries with indexes 0 and
        // 2.
        if (!path) continue;
        ListedInterface& entry = listed.emplace_back(Examine(bus, index, *path));
        // Set before `chosen` is worked out, because DeviceNameOf reads it.
        entry.name = interfaces.InterfaceName(index);
        // Discovery stops at the first interface that passes; --all at the
        // first of each device.
        entry.chosen = (all ? chosenDevices.count(DeviceNameOf(entry)) == 0 : chosenDevices.empty()) && entry.device &&
                       DiscoveryConsiders(index, *path, entry.name, selector) && IsPenCollection(entry.device->caps);
        // Only a chosen entry uses up its device's turn, so a device whose first interface fails
        // can still be taken by a later one.
        if (entry.chosen) chosenDevices.insert(DeviceNameOf(entry));
    }
    return listed;
}

// Nothing is also the answer for an interface that was not read, so look at `device` to tell the
// two apart.
std::optional<std::string> NotADigitizerBecause(const ListedInterface& entry) {
    if (!entry.device) return std::nullopt;  // its error says why
    const bool collection = KindOfCollection(entry.device->caps) != CollectionKind::Other;
    if (!entry.marker && !collection) return "no device marker in its path, no pen or bootloader collection";
    if (!entry.marker) return "no device marker in its path";
    if (!collection) return "no pen or bootloader collection";
    return std::nullopt;
}

}  // namespace korvane
