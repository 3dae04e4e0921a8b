/*
 * Builds the closing text of an update from its outcome. A device that has gone is dealt with
 * first, whatever the result, because it must be plugged in before anything else can help;
 * otherwise the result picks the sentence. The small helpers return clauses without a final
 * period, which the sentences around them supply.
 */
#include "app/update_closing_line.h"

#include <cstdio>

#include "flash/flash_protocol.h"

namespace korvane {

namespace {

std::string Written(const UpdateOutcome& outcome) {
    char firmware[32];
    // The version is the program's own constant, not one read back from the device. The buffer is
    // ample: 15 characters, up to 8 hex digits and the terminator take 24 of 32.
    std::snprintf(firmware, sizeof firmware, "the firmware 0x%x", FW_VERSION_CURRENT);
    if (outcome.bootloaderNeeded && outcome.firmwareNeeded) return std::string("the bootloader and ") + firmware;
    return outcome.bootloaderNeeded ? "the bootloader" : firmware;
}

std::string Restart(const UpdateOutcome& outcome) {
    return outcome.restarted ? "the device has restarted"
                             : "the device did not take the restart request: unplug it and plug it in again";
}

// With 3 written of 40 and "firmware" this gives "3 of 40 firmware blocks".
std::string BlocksText(const UpdateOutcome::Blocks& blocks, const char* image) {
    return std::to_string(blocks.written) + " of " + std::to_string(blocks.total) + " " + image + " blocks";
}

// What a device that left the bus half-way holds, and the way back.
std::string DisconnectedLine(const UpdateOutcome& outcome) {
    // Has no period, because one sentence ends after it and the other goes on with "to finish it".
    constexpr const char* kAgain = "Plug it in again, then run korvane update";
    if (outcome.result == UpdateOutcome::Result::NotStarted) {
        return "The update did not start: the device was disconnected; nothing was erased or written. " +
               std::string(kAgain) + ".";
    }
    // Only the images that needed writing are counted, for example "8 of 8 bootloader blocks and 3
    // of 40 firmware blocks".
    std::string written;
    if (outcome.bootloaderNeeded) written = BlocksText(outcome.bootloaderBlocks, "bootloader");
    if (outcome.firmwareNeeded) {
        written += (written.empty() ? "" : " and ") + BlocksText(outcome.firmwareBlocks, "firmware");
    }
    return "The update did not complete: the device was disconnected after " + written +
           " were written, so the update was not marked complete. " + kAgain + " to finish it.";
}

}  // namespace

std::string UpdateClosingLine(const UpdateOutcome& outcome) {
    using Result = UpdateOutcome::Result;
    if (outcome.deviceGone) return DisconnectedLine(outcome);
    switch (outcome.result) {
        case Result::NothingToDo:
            // The restart is reported here too, though nothing was written.
            return "Nothing to update: the bootloader and the firmware are current; " + Restart(outcome) + ".";
        case Result::Complete:
            return "Update complete: wrote " + Written(outcome) + "; " + Restart(outcome) +
                   ". Next: korvane verify checks its flash.";
        case Result::Incomplete:
            if (outcome.bootloaderUnwritten) {
                // Its version mark was held back, so the next update sees it as unwritten.
                return "The update did not complete: " + outcome.reason +
                       ", so the bootloader was not completely written" +
                       (outcome.firmwareNeeded ? " and the update was not marked complete" : "") +
                       ". Run korvane update again to rewrite it.";
            }
            // `reason` is set into the middle of the sentence, here and in the other cases, so it
            // has to read as a clause.
            return "The update did not complete: " + outcome.reason + ", so it was not marked complete. " +
                   "Run korvane update again to finish it.";
        // Leaves the switch for the return below it, so that the function ends in a return
        // whatever the result holds.
        case Result::NotStarted:
            break;
    }
    return "The update did not start: " + outcome.reason +
           "; nothing was erased or written. Check the device and its connection, then run korvane update again.";
}

}  // namespace korvane
