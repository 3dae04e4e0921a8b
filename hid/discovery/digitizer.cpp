/*
 * Recognises the digitizer, first by its interface path and then by its collection's usage, and
 * closes its handle.
 */
#include "hid/discovery/digitizer.h"

#include <array>
#include <string_view>

namespace korvane {

namespace {
constexpr std::array<std::string_view, 3> kDeviceMarkers = {"tarv", "trvo", "msft"};
}  // namespace

void CloseDevice(HidBus& bus, CDigitizer& digitizer) {
    if (digitizer.m_hDevice == kNoDevice) return;
    bus.Close(digitizer.m_hDevice);
    // Resetting the handle makes a second call harmless.
    digitizer.m_hDevice = kNoDevice;
}

bool HasDeviceMarker(const std::string& path) {
    for (std::string_view marker : kDeviceMarkers) {
        if (path.find(marker) != std::string::npos) return true;
    }
    return false;
}

bool IsPenCollection(const HIDP_CAPS& caps) { return KindOfCollection(caps) != CollectionKind::Other; }

CollectionKind KindOfCollection(const HIDP_CAPS& caps) {
    // Both accepted kinds share this usage, so the page alone tells them apart: 0x0D gives Pen,
    // 0xFF00 Bootloader.
    if (caps.Usage != kPenUsage) return CollectionKind::Other;
    if (caps.UsagePage == kDigitizerUsagePage) return CollectionKind::Pen;
    if (caps.UsagePage == kBootloaderUsagePage) return CollectionKind::Bootloader;
    return CollectionKind::Other;
}

}  // namespace korvane
