// The open digitizer and what has been learned about it; shared by every
// command for the life of the process.
#pragma once

#include <cstdint>
#include <string>

#include "hid/bus/hid_bus.h"
#include "hid/bus/hid_types.h"

namespace korvane {

// The digitizer's top-level collection: usage 2 (Pen) on the Digitizers page
// while its firmware runs, on the first vendor page while its bootloader does.
inline constexpr uint16_t kPenUsage = 0x02;
inline constexpr uint16_t kDigitizerUsagePage = 0x0D;
inline constexpr uint16_t kBootloaderUsagePage = 0xFF00;

// Longest interface path the device record holds.
inline constexpr size_t kMaxDevicePathLength = 251;

struct CDigitizer {
    HidHandle m_hDevice = kNoDevice;
    std::string m_szDevicePath;
    HIDP_CAPS m_Caps;
    uint32_t m_nFwVersion = 0;
    int32_t m_nBlVersion = 0;  // a bootloader version character
    bool m_bFlashMode = false;
};

// Closes the device if one is open; the other fields keep their values.
void CloseDevice(HidBus& bus, CDigitizer& digitizer);

// Whether an interface path carries one of the digitizer's markers
// (case-sensitive, as the device's interface paths are lower case).
bool HasDeviceMarker(const std::string& path);

// Whether a top-level collection is the digitizer's pen collection, either
// as its firmware or as its bootloader enumerates.
bool IsPenCollection(const HIDP_CAPS& caps);

// Which of the digitizer's two collections a top-level collection is.
enum class CollectionKind { Other, Pen, Bootloader };
CollectionKind KindOfCollection(const HIDP_CAPS& caps);

}  // namespace korvane
