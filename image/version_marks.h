// The versions the built-in images carry, and where they carry them, so
// that a device (and the emulated one) reads them back from its flash after
// an update.
#pragma once

#include <cstdint>

namespace korvane {

// Bootloader version characters.
inline constexpr int32_t BL_VERSION_OLD = '$';
inline constexpr int32_t BL_VERSION_CURRENT = '%';
// What a bootloader whose version mark is erased answers: its image was not
// completely written, so it is rewritten as an old one is.
inline constexpr int32_t kBlVersionErased = 0xFF;
// The firmware version that needs no update, the one the built-in image carries.
inline constexpr uint32_t FW_VERSION_CURRENT = 0x2309;

inline constexpr uint32_t kFlashSize = 0x10000;
// The bootloader's version character, one byte, in the image's last block:
// it is written last, so a bootloader whose write was cut short has none.
inline constexpr uint32_t kBootloaderVersionAddress = 0x3B90;
// The firmware's version number, 16 bits, low byte first.
inline constexpr uint32_t kFirmwareVersionAddress = 0x4010;

}  // namespace korvane
