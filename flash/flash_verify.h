// Flash verify: the device compares its firmware area with the decoded
// image, block by block; nothing is written.
#pragma once

#include <optional>

#include "flash/flash_link.h"

namespace korvane {

// The first request of a verify the device did not find equal.
struct VerifyDifference {
    enum class Kind { Block, Tail, ClosingRecord };
    Kind kind;
    int request;       // from 1, of VerifyOutcome::total
    uint32_t address;  // the flash address of a block; 0 for the others
};

struct VerifyOutcome {
    bool verified = false;  // the device found every block, the tail and the closing record equal
    bool started = false;   // the device was asked to compare: it took the switch into its bootloader
    std::string reason;     // why it was not started
    int total = 0;          // the requests a whole verify compares: every block, the tail, the closing record
    int equal = 0;          // of them, those the device found equal
    int missed = 0;         // of them, those whose request or answer failed
    std::optional<VerifyDifference> difference;  // where the device stopped, finding its flash different
    DeviceLoss lost = DeviceLoss::None;          // the device left the bus or stopped answering during the verify
    std::optional<bool> flashMode;               // whether the bootloader ran, where verify asked and was answered
    bool restarted = false;                      // the device took the closing reset request
};

VerifyOutcome VerifyFlash(FlashLink& link, const CFirmwareImages& images);

// The "%x " dump of one request's 74 bytes, a line break after every eight
// header and data bytes; the two check bytes run on into the next block.
std::string BlockDump(std::span<const uint8_t> request);

}  // namespace korvane
