// The bootloader and firmware images built into the program, as Intel HEX
// text. Records are written back to back without line breaks, each in a slot
// of HEX_RECORD_LENGTH characters, so the decoder finds every field at a fixed
// character position. The texts are generated at build time (placeholders, or
// a vendor's files checked by image/image_layout_check.h) and zero-filled
// behind their end, because the decoder reads whole slots past the last record.
#pragma once

#include <cstddef>

namespace korvane {

// ':' , byte count (2), load address (4), type (2), 16 data bytes (32), checksum (2).
inline constexpr std::size_t HEX_RECORD_LENGTH = 43;
// Record slots the decoder reads from each text.
inline constexpr std::size_t BL_IMAGE_RECORDS = 188;
inline constexpr std::size_t FW_IMAGE_RECORDS = 3068;

// Length of each text; everything behind it in its buffer is NUL.
inline constexpr std::size_t BL_IMAGE_TEXT_LENGTH = BL_IMAGE_RECORDS * HEX_RECORD_LENGTH;  // 8,084
inline constexpr std::size_t FW_IMAGE_TEXT_LENGTH = 2871 * HEX_RECORD_LENGTH + 12;         // 123,465

// Buffer sizes. The firmware buffer covers the decoder's record slots and the
// tail slot behind them (3069 slots), all of it readable.
inline constexpr std::size_t BL_IMAGE_HEX_SIZE = 9000;
inline constexpr std::size_t FW_IMAGE_HEX_SIZE = (FW_IMAGE_RECORDS + 1) * HEX_RECORD_LENGTH;  // 131,967

extern const char BL_IMAGE_HEX[BL_IMAGE_HEX_SIZE];
extern const char FW_IMAGE_HEX[FW_IMAGE_HEX_SIZE];

}  // namespace korvane
