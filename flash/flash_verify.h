// Flash verify: the device compares its firmware area with the decoded
// image, block by block; nothing is written.
#pragma once

#include "flash/flash_link.h"

namespace korvane {

inline constexpr uint32_t kVerifyAnswerWaitMs = 30;
inline constexpr uint32_t kAfterCheckWaitMs = 10;

// True when the device found every block, the tail and the closing record
// equal.
bool VerifyFlash(FlashLink& link, const CFirmwareImages& images);

// The "%x " dump of one request's 74 bytes, a line break after every eight
// header and data bytes; the two check bytes run on into the next block.
std::string BlockDump(std::span<const uint8_t> request);

}  // namespace korvane
