// Where the images carry their versions, so that a device (and the emulated
// one) reads them back from its flash after an update.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint32_t kFlashSize = 0x10000;
// The bootloader's version character, one byte, in the image's last block:
// it is written last, so a bootloader whose write was cut short has none.
inline constexpr uint32_t kBootloaderVersionAddress = 0x3B90;
// The firmware's version number, 16 bits, low byte first.
inline constexpr uint32_t kFirmwareVersionAddress = 0x4010;

}  // namespace korvane
