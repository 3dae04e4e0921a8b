// The update procedure: into the bootloader, erase what is outdated, write
// the bootloader and firmware images, mark the update complete, restart.
#pragma once

#include "flash/flash_link.h"

namespace korvane {

inline constexpr uint32_t kSwitchWaitMs = 100;
inline constexpr uint32_t kAfterBootloaderWaitMs = 500;
inline constexpr uint32_t kWriteAnswerWaitMs = 50;
inline constexpr uint32_t kFirstEndOfImageWaitMs = 30;
inline constexpr uint32_t kClosingEndOfImageWaitMs = 50;

// Acts on the open device with the decoded images; the device stays open.
void WriteImages(FlashLink& link, const CFirmwareImages& images);

}  // namespace korvane
