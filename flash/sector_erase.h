// Erasing the flash sectors that an update will rewrite.
#pragma once

#include <cstdint>

#include "flash/flash_link.h"

namespace korvane {

// Erases sector 4 for an old bootloader and sectors 3 to 0 for firmware
// other than the current one, in that order; a failed sector never stops
// the plan.
void Erase(FlashLink& link);

// Erases one sector, waiting `waitMs` for the device before reading its answer.
void EraseSector(FlashLink& link, int8_t sector, uint32_t waitMs, uint8_t checkByte);

}  // namespace korvane
