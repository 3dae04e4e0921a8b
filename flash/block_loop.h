// Sending an image to the bootloader block by block, as the update's writes
// and flash verify both do.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "flash/flash_link.h"

namespace korvane {

struct BlockLoopPlan {
    uint8_t command;                 // FLASH_CMD_WRITE or FLASH_CMD_VERIFY
    uint8_t area;                    // FLASH_AREA_*
    uint32_t firstAddress;           // of block 0
    std::span<const int32_t> image;  // one byte value per element, from block 0 on
    int blocks;
    uint32_t waitMs;          // between a sent request and the read of its answer
    bool statusMustBeOk;      // whether the answer's status byte is compared
    std::string failMessage;  // shown when an answer is not accepted
    // The status text after an accepted block, given the blocks acknowledged
    // so far, and the count it tells them against.
    std::function<std::string(int acknowledged)> progress;
    int progressTotal;
    // Called with each request before it is sent.
    std::function<void(const FlashRequest&)> beforeSend;
    // Whether a block whose request or answer failed ends the loop too, so
    // that no later block follows a hole.
    bool stopAtMissedBlock = false;
};

struct BlockLoopResult {
    int acknowledged = 0;   // blocks the device accepted
    int missed = 0;         // blocks whose request or answer failed
    bool rejected = false;  // an answer was read and not accepted: the loop stopped there

    // Whether the device took every block of the loop.
    bool Complete(int blocks) const { return !rejected && missed == 0 && acknowledged == blocks; }
};

// Failed sends and reads are shown and skipped, unless the plan stops at
// them or the device has left the bus (FlashLink::RunEnds); an answer that
// was read and not accepted stops the loop. The counter byte carries the
// number of blocks acknowledged so far.
BlockLoopResult RunBlockLoop(FlashLink& link, const BlockLoopPlan& plan);

enum class RecordOutcome { Failed, Accepted, Rejected };

// Sends one request that follows the blocks (a tail or end-of-image
// record), waits, and reads its answer. Failed sends and reads are shown;
// the answer is accepted when it echoes the command and counter byte and,
// where one is given, carries the status.
RecordOutcome ExchangeRecord(FlashLink& link, const FlashRequest& request, uint32_t waitMs,
                             std::optional<uint8_t> status, AnswerBuffer& pGetFeature);

// "%d / %d " progress texts.
std::string ProgressText(int done, int total);
// Shows one as the progress it tells.
void ShowCount(FlashLink& link, int done, int total);

}  // namespace korvane
