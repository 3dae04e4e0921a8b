/*
 * Turns the HID interfaces present on a bus into a list of entries and prints that list as text.
 * ListInterfaces walks the bus, has Examine open, describe and close one interface at a time, then
 * adds the name and decides whether discovery would choose it. That decision depends on the
 * interfaces chosen earlier in the walk, so the order of the walk matters. PrintInterfaceList
 * works from the finished entries alone and needs no bus.
 */
#include "app/interface_listing.h"

#include <cstdio>
#include <set>

#include "app/console_dialog_host.h"
#include "core/number_text.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/discovery.h"
#include "hid/report/capability_report.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

// "vvvv:pppp", as USB tools show a device's IDs.
std::string VendorProduct(const HIDD_ATTRIBUTES& attributes) {
    // Both IDs are 16 bits wide, so the text takes nine characters and its terminator. Leading
    // zeros are kept: 0x12 and 0x3456 give 0012:3456.
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", attributes.VendorID, attributes.ProductID);
    return text;
}

// The platform's code beside its kind: an errno value on Linux, a Windows
// error code there.
std::string ErrorText(const HidError& error) {
    return std::string(HidErrorKindText(error.kind)) + " (error " + std::to_string(error.code) + ")";
}

// A failure does not drop the interface: the entry comes back with its error text set and no
// device, so the listing can still show it.
ListedInterface Examine(HidBus& bus, int index, const std::string& path) {
    ListedInterface listed;
    listed.index = index;
    listed.path = path;
    listed.marker = HasDeviceMarker(path);
    listed.examined = index < kDiscoveryIndexLimit;
    listed.pathTooLong = path.size() > kMaxDevicePathLength;
    const HidResult<HidHandle> opened = bus.Open(path);
    if (!opened) {
        listed.error = "cannot open: " + ErrorText(opened.Error());
        return listed;
    }
    const HidHandle handle = *opened;
    if (const HidResult<HidCollectionCaps> preparsed = bus.GetPreparsedData(handle)) {
        // The description is read through the open handle, so it has to come before Close.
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

// Groups interfaces into devices: those that share a name count as one, while an unnamed one is
// known by its path.
std::string DeviceNameOf(const ListedInterface& entry) { return entry.name.value_or(entry.path); }

std::optional<std::vector<ListedInterface>> ListInterfaces(HidBus& bus, const DeviceSelector& selector, bool all) {
    const HidResult<std::unique_ptr<HidInterfaceList>> present = bus.PresentInterfaces();
    // No value means the enumeration failed; an empty list means it worked and found nothing.
    if (!present) return std::nullopt;
    const HidInterfaceList& interfaces = **present;
    std::vector<ListedInterface> listed;
    std::set<std::string> chosenDevices;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        // An index without a path is skipped, so entry.index can run ahead of the entry's position
        // in the list.
        if (!path) continue;
        ListedInterface& entry = listed.emplace_back(Examine(bus, index, *path));
        // The name has to be set before the choice below, which reads it both directly and through
        // DeviceNameOf.
        entry.name = interfaces.InterfaceName(index);
        // Discovery stops at the first interface that passes; --all at the
        // first of each device.
        entry.chosen = (all ? chosenDevices.count(DeviceNameOf(entry)) == 0 : chosenDevices.empty()) &&
                       entry.device && DiscoveryConsiders(index, *path, entry.name, selector) &&
                       IsPenCollection(entry.device->caps);
        // With all, passing interfaces named A, A, B mark the first A and B. Without it, the first
        // insertion makes the set non-empty and nothing later is chosen.
        if (entry.chosen) chosenDevices.insert(DeviceNameOf(entry));
    }
    return listed;
}

void PrintInterfaceList(const std::vector<ListedInterface>& interfaces, bool withReports, std::ostream& out) {
    if (interfaces.empty()) out << "no HID interfaces\n";
    for (const ListedInterface& entry : interfaces) {
        char index[16];
        std::snprintf(index, sizeof index, "%2d", entry.index);
        out << (entry.chosen ? "* " : "  ") << index << "  " << PrintableText(entry.path);
        if (entry.name && *entry.name != entry.path) out << "  name " << PrintableText(*entry.name);
        if (entry.device) {
            const DeviceDescription& device = *entry.device;
            out << "  " << VendorProduct(device.attributes) << " version " << Hex(device.attributes.VersionNumber)
                << "  usage page " << Hex(device.caps.UsagePage) << " usage " << Hex(device.caps.Usage);
        }
        out << "  marker " << (entry.marker ? "yes" : "no");
        if (entry.device) out << "  " << CollectionName(entry.device->caps) << " collection";
        if (!entry.examined) out << "  (past the " << kDiscoveryIndexLimit << " interfaces discovery examines)";
        if (entry.pathTooLong) {
            out << "  (its path is longer than the " << kMaxDevicePathLength << " characters discovery reads)";
        }
        if (!entry.error.empty()) out << "  " << entry.error;
        out << '\n';
        if (withReports && entry.device) out << WithUnixLineEnds(BuildCapabilityReport(*entry.device));
    }
}

}  // namespace korvane
