// Flash verify: the device compares its firmware area with the decoded
// image, block by block; nothing is written.
#pragma once

#include <optional>

#include "flash/flash_link.h"

namespace korvane {

struct VerifyOutcome {
    bool verified = false;          // the device found every block, the tail and the closing record equal
    std::optional<bool> flashMode;  // whether the bootloader ran, where verify asked and was answered
    bool restarted = false;         // the device took the closing reset request
};

VerifyOutcome VerifyFlash(FlashLink& link, const CFirmwareImages& images);

// The "%x " dump of one request's 74 bytes, a line break after every eight
// header and data bytes; the two check bytes run on into the next block.
std::string BlockDump(std::span<const uint8_t> request);

}  // namespace korvane
