// Where each field sits in the tool's requests and in the bootloader's
// answer; the requests are built and the answers judged from these alone.
#pragma once

#include <cstddef>

#include "wire/flash_protocol.h"

namespace korvane {

// Every request and answer: the report ID, then the command it carries.
inline constexpr size_t kAtReportId = 0;
inline constexpr size_t kAtCommand = 1;
// A switch request: the switch byte where a command stands.
inline constexpr size_t kAtSwitch = 1;
// A command request: the one argument (the query's subject).
inline constexpr size_t kAtArgument = 2;

// An erase request: the sector twice, then the check byte of the four bytes
// before it.
inline constexpr size_t kAtEraseSector = 2;
inline constexpr size_t kAtEraseSectorAgain = 3;
inline constexpr size_t kAtEraseCheck = 4;

// A block request's header (FLASH_BLOCK_HEADER_LENGTH bytes), then its data
// and two check bytes: the header's, then the data's.
inline constexpr size_t kAtBlockCounter = 2;
inline constexpr size_t kAtBlockAddressLow = 3;
inline constexpr size_t kAtBlockAddressHigh = 4;
inline constexpr size_t kAtBlockArea = 5;
inline constexpr size_t kAtBlockReserved = 6;  // always 0
inline constexpr size_t kAtBlockTag = 7;
inline constexpr size_t kAtBlockData = FLASH_BLOCK_HEADER_LENGTH;
inline constexpr size_t kAtBlockHeaderCheck = kAtBlockData + FLASH_BLOCK_SIZE;
inline constexpr size_t kAtBlockDataCheck = kAtBlockHeaderCheck + 1;
static_assert(kAtBlockDataCheck + 1 == FLASH_BLOCK_REQUEST_LENGTH);

// The bootloader's answer: the command it answers, the request's byte 2
// echoed (the counter, sector or query subject) and a status.
inline constexpr size_t kAtAnswerCommand = 1;
inline constexpr size_t kAtAnswerEcho = 2;
inline constexpr size_t kAtAnswerStatus = 3;
// A version query's answer carries the version character where a status stands.
inline constexpr size_t kAtAnswerVersion = 3;

}  // namespace korvane
