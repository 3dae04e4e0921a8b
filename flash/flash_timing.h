// The tool's waits and tries: how long it gives the device at each step of
// the protocol, and how often it asks again. Every step takes its timing
// from here; the erase waits, one per sector, are in the sector table.
#pragma once

#include <cstdint>

namespace korvane {

// Tries of a request the device may refuse or leave unanswered (the switch,
// Check Flash, the version query).
inline constexpr int kFlashTries = 10;
// After a refused or unanswered try.
inline constexpr uint32_t kRetryWaitMs = 50;

// For the bootloader to start after a taken switch request.
inline constexpr uint32_t kSwitchWaitMs = 100;
// For the device to restart into its firmware after Reset Start.
inline constexpr uint32_t kResetWaitMs = 150;

// Between a written block and the read of its answer.
inline constexpr uint32_t kWriteAnswerWaitMs = 50;
// After the last bootloader block, before the firmware's first.
inline constexpr uint32_t kAfterBootloaderWaitMs = 500;
// Before the answers to the two end-of-image records: the written one, then
// the compared one.
inline constexpr uint32_t kFirstEndOfImageWaitMs = 30;
inline constexpr uint32_t kClosingEndOfImageWaitMs = 50;

// Between a verify request and the read of its answer.
inline constexpr uint32_t kVerifyAnswerWaitMs = 30;
// After verify's Check Flash, before its first block.
inline constexpr uint32_t kAfterCheckWaitMs = 10;

// update --verify: looks for the restarted device every kComeBackPollMs,
// kComeBackTries times. It enumerates again within a few seconds; a slow
// USB hub or I2C controller is given ample time.
inline constexpr int kComeBackTries = 30;
inline constexpr uint32_t kComeBackPollMs = 500;

}  // namespace korvane
