#include "app/interface_listing.h"

#include <cstdio>
#include <cstring>

#include "app/console_dialog_host.h"
#include "core/number_text.h"
#include "hid/capability_report.h"
#include "hid/digitizer.h"
#include "hid/discovery.h"
#include "hid/printable_text.h"

namespace korvane {

bool ListInterfaces(HidBus& bus, bool withReports, std::ostream& out) {
    const std::unique_ptr<HidInterfaceList> interfaces = bus.PresentInterfaces();
    if (!interfaces) return false;
    int listed = 0;
    for (int index = 0; index < interfaces->IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces->InterfacePath(index);
        if (!path) continue;
        ++listed;
        out << index << "  " << PrintableText(*path) << '\n';
        out << "    marker " << (HasDeviceMarker(*path) ? "yes" : "no");
        if (index >= kDiscoveryIndexLimit) out << "  (past the " << kDiscoveryIndexLimit << " interfaces discovery examines)";

        const HidHandle handle = bus.Open(*path);
        if (handle == kNoDevice) {
            out << "  cannot open: " << std::strerror(static_cast<int>(bus.GetLastError())) << '\n';
            continue;
        }
        const std::optional<HidCollectionCaps> preparsed = bus.GetPreparsedData(handle);
        if (!preparsed) {
            out << "  capabilities unreadable: " << std::strerror(static_cast<int>(bus.GetLastError())) << '\n';
            bus.Close(handle);
            continue;
        }
        out << "  usage page " << Hex(preparsed->Caps.UsagePage) << " usage " << Hex(preparsed->Caps.Usage)
            << "  pen collection " << (IsPenCollection(preparsed->Caps) ? "yes" : "no") << '\n';
        if (withReports) {
            HIDD_ATTRIBUTES attributes;
            std::string manufacturer;
            std::string product;
            if (!bus.GetAttributes(handle, attributes)) attributes = HIDD_ATTRIBUTES{};
            if (!bus.GetManufacturerString(handle, manufacturer)) manufacturer.clear();
            if (!bus.GetProductString(handle, product)) product.clear();
            out << WithUnixLineEnds(BuildCapabilityReport(attributes, DeviceStringText(manufacturer),
                                                          DeviceStringText(product), *preparsed));
        }
        bus.Close(handle);
    }
    if (listed == 0) out << "no HID interfaces\n";
    return true;
}

}  // namespace korvane
