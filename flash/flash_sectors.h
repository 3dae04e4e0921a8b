// The flash sectors the tool erases: each with the check byte of its erase
// request and how long the device takes to erase it.
#pragma once

#include <cstdint>

namespace korvane {

struct FlashSector {
    int8_t sector;
    uint8_t checkByte;     // byte 4 of its erase request
    uint32_t eraseWaitMs;  // before the erase's answer is read
};

// The bootloader's sector, erased for an old bootloader.
inline constexpr FlashSector kBootloaderSector = {4, 0xA0, 2000};
// The firmware's sectors, erased in this order for firmware other than the
// current one.
inline constexpr FlashSector kFirmwareSectors[] = {
    {3, 0xA2, 1200},
    {2, 0xA4, 1200},
    {1, 0xA6, 3500},
    {0, 0xA8, 4000},
};

}  // namespace korvane
