// The commands that each perform one step of the flash protocol.
#pragma once

#include <cstdint>
#include <optional>

#include "flash/flash_link.h"

namespace korvane {

// Closes the device; what was learned about it stays.
void CloseHid(FlashLink& link);
// Asks whether the bootloader runs: the last answer read tells, nothing
// when no answer was read.
std::optional<bool> CheckFlash(FlashLink& link);
// Leaves the bootloader: the device resets and starts its firmware. False
// when the device did not take the request.
bool ResetStart(FlashLink& link);
enum class UnlockResult {
    Unlocked,
    Failed,   // the request or its answer failed, and that was shown
    Refused,  // the answer was read and not accepted; it stays in the status text
};
// Unlocks the flash for erasing and writing. A refusal is left in the
// status text, as the update needs: the erase that follows says whether the
// flash stayed locked.
UnlockResult Unlock(FlashLink& link);
// The unLock button: Unlock, and a refusal said as a message, since nothing
// follows that would say it.
void UnlockButton(FlashLink& link);
// Reads feature report `reportId` with `length` bytes, as selected in the ID
// and Size lists (-1: nothing selected).
void GetFeature(FlashLink& link, int reportId, int length);

}  // namespace korvane
