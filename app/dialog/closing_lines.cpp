/*
 * Composes the sentence that ends an update, a verify or a version check from its outcome record
 * and the command names in NextCommands. Each of the three functions takes the cases in order of
 * precedence, and the later branches rely on the earlier ones having been ruled out. The helpers
 * supply the phrases they share: which images are concerned, how many blocks were written, and
 * what to do about the restart. Nothing here talks to the device or prints.
 */
#include "app/dialog/closing_lines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/number_text.h"
#include "flash/bootloader_steps.h"
#include "hid/report/printable_text.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {

std::string BootloaderVersionText(int32_t version) {
    char text[16];
    // A negative version prints as its 32-bit pattern, so the longest text is eight digits: -1
    // gives "ffffffff".
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(version));
    return text;
}

namespace {

// "the bootloader and the firmware 0x2309", or either alone.
std::string Images(bool bootloader, bool firmware) {
    // With neither flag set the firmware alone is named, so VersionClosingLine asks for this text
    // only when at least one image is due.
    const std::string current = "the firmware " + Hex(FW_VERSION_CURRENT);
    if (bootloader && firmware) return "the bootloader and " + current;
    return bootloader ? "the bootloader" : current;
}

std::string Written(const UpdateOutcome& outcome) { return Images(outcome.bootloaderNeeded, outcome.firmwareNeeded); }

// Said of a verify or version check whose closing reset the device did not take.
constexpr const char* kNotRestarted =
    " The device did not take the restart request and may still run its bootloader: unplug it and plug it in again.";

std::string Restart(const UpdateOutcome& outcome) {
    return outcome.restarted ? "the device has restarted"
                             : "the device did not take the restart request: unplug it and plug it in again";
}

std::string BlocksText(const UpdateOutcome::Blocks& blocks, const char* image) {
    return std::to_string(blocks.written) + " of " + std::to_string(blocks.total) + " " + image + " blocks";
}

// What a device that left the bus or stopped answering half-way holds, and
// the way back.
std::string LostLine(const UpdateOutcome& outcome, const NextCommands& next) {
    const std::string lost = DeviceLossText(outcome.lost);
    const std::string again = std::string(DeviceLossRemedy(outcome.lost)) + ", then run " + next.update;
    // An update that never started has no block counts to tell, and its advice is to run the
    // update again, not to finish it.
    if (outcome.result == UpdateOutcome::Result::NotStarted) {
        return "The update did not start: " + lost + "; nothing was erased or written. " + again + ".";
    }
    std::string written;
    if (outcome.bootloaderNeeded) written = BlocksText(outcome.bootloaderBlocks, "bootloader");
    if (outcome.firmwareNeeded) {
        // " and " is added only after a bootloader part, so a firmware-only update reads "344 of
        // 770 firmware blocks".
        written += (written.empty() ? "" : " and ") + BlocksText(outcome.firmwareBlocks, "firmware");
    }
    return "The update did not complete: " + lost + " after " + written +
           " were written, so the update was not marked complete. " + again + " to finish it.";
}

// A name is outside input, and the closing line may be pasted into a shell:
// one that is not a plain word is quoted as a shell reads it.
std::string ShellWord(const std::string& text) {
    // An empty name is not plain: it becomes a pair of quotes, where nothing at all would leave
    // --device without its argument. The cast matters because std::isalnum is undefined for a
    // negative char.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./:@%+=,-", c) != nullptr;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : PrintableText(text)) {
        if (c == '\'') {
            // A shell has no escape inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

// The three commands share one quoted name. "emu/a" has only plain characters, so its update reads
// "korvane update --device emu/a".
NextCommands NextCommands::ForDevice(const std::string& name) {
    const std::string device = " --device " + ShellWord(name);
    return {"korvane update" + device, "korvane verify" + device, "korvane version" + device};
}

NextCommands NextCommands::Windowed() { return {"the update", "a verify", "a version check"}; }

std::string UpdateClosingLine(const UpdateOutcome& outcome, const NextCommands& next) {
    using Result = UpdateOutcome::Result;
    // A lost device outranks the result: its line has to say how to get the device back before any
    // command can be run again.
    if (outcome.lost != DeviceLoss::None) return LostLine(outcome, next);
    switch (outcome.result) {
        case Result::NothingToDo:
            return "Nothing to update: the bootloader and the firmware are current; " + Restart(outcome) + ".";
        case Result::Complete:
            return "Update complete: wrote " + Written(outcome) + "; " + Restart(outcome) + ". Next: " + next.verify +
                   " checks its flash.";
        case Result::Incomplete:
            if (outcome.bootloaderUnwritten) {
                // Its version mark was held back, so the next update sees it as unwritten.
                return "The update did not complete: " + outcome.reason +
                       ", so the bootloader was not completely written" +
                       (outcome.firmwareNeeded ? " and the update was not marked complete" : "") + ". Run " +
                       next.update + " again to rewrite it.";
            }
            // Only a firmware is marked complete; a bootloader's mark is its version.
            return "The update did not complete: " + outcome.reason +
                   (outcome.firmwareNeeded ? ", so it was not marked complete. "
                                           : ", so the bootloader may not be whole. ") +
                   "Run " + next.update + " again to finish it.";
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        case Result::NotStarted: break;
    }
    return "The update did not start: " + outcome.reason +
           "; nothing was erased or written. Check the device and its connection, then run " + next.update + " again.";
}

UpdateWork WorkOfUpdate(int32_t blVersion, uint32_t fwVersion) {
    // The firmware is compared for equality and not for order, so a device with a higher version
    // than the built-in one is due for writing too.
    return {BootloaderNeedsWriting(blVersion), fwVersion != FW_VERSION_CURRENT};
}

// Tests the outcome from the least progress to the most: not started, device lost, a difference
// found, blocks missed, all equal. A difference is reported ahead of missed blocks, since a single
// one already settles that the flash does not match.
std::string VerifyClosingLine(const VerifyOutcome& outcome, const NextCommands& next) {
    const std::string total = std::to_string(outcome.total);
    std::string line;
    const bool lost = outcome.lost != DeviceLoss::None;
    // The way back for a lost device; used only in the branches where lost is true.
    const std::string again = std::string(DeviceLossRemedy(outcome.lost)) + ", then run " + next.verify + ".";
    if (!outcome.started) {
        line = lost ? "Verify did not start: " + std::string(DeviceLossText(outcome.lost)) +
                          "; nothing was compared. " + again
                    : "Verify did not start: " + outcome.reason +
                          "; nothing was compared. Check the device and its connection, then run " + next.verify +
                          " again.";
    } else if (lost) {
        line = "Verify did not complete: " + std::string(DeviceLossText(outcome.lost)) + " after it had found " +
               std::to_string(outcome.equal) + " of " + total + " blocks equal. " + again;
    } else if (outcome.difference) {
        const VerifyDifference& d = *outcome.difference;
        const std::string block = "block " + std::to_string(d.request) + " of " + total;
        // Hides the outer text of the same name: after a difference the flash has to be rewritten
        // first, and verifying again comes second.
        const std::string again = " Run " + next.update + " to rewrite it, then " + next.verify + " again.";
        switch (d.kind) {
            case VerifyDifference::Kind::Block:
                line = "Verify failed: the device found " + block + " (address " + Hex(d.address) +
                       ") different from the built-in firmware " + Hex(FW_VERSION_CURRENT) +
                       ", so its flash does not hold it." + again;
                break;
            case VerifyDifference::Kind::Tail:
                line = "Verify failed: the device found " + block + ", the firmware's tail, different from the " +
                       "built-in firmware " + Hex(FW_VERSION_CURRENT) + ", so its flash does not hold it." + again;
                break;
            case VerifyDifference::Kind::ClosingRecord:
                // What was compared here is the record that closes an update and not firmware
                // data, so the line speaks of an update that was not completed.
                line = "Verify failed: the device did not find " + block +
                       ", the closing record, equal, so its flash does not hold a completed update." + again;
                break;
        }
    } else if (!outcome.verified) {
        // The counts tell apart what was compared from what was not: with 2 of 770 missed and the
        // rest equal, it reports 768 others equal. It is no verdict on the missed ones, so it
        // advises another verify and not an update.
        line = "Verify did not complete: " + std::to_string(outcome.missed) + " of " + total +
               " blocks could not be sent or their answers read, so they were not compared; the device found the " +
               std::to_string(outcome.equal) + " others equal. Check the device's connection, then run " + next.verify +
               " again.";
    } else {
        line = "Verified: the device found all " + total + " of " + total + " blocks equal to the built-in firmware " +
               Hex(FW_VERSION_CURRENT) + ".";
    }
    // Added only to a verify that ran to its end with the device present; the lines for a lost
    // device or a verify that did not start already carry their own advice.
    if (outcome.started && !lost && !outcome.restarted) line += kNotRestarted;
    return line;
}

std::string VersionClosingLine(const VersionCheckOutcome& outcome, uint32_t fwVersion, const NextCommands& next) {
    if (!outcome.checked) {
        return "The versions were not checked: " + outcome.reason +
               "; nothing was written to the device. Check the device and its connection, then run " + next.version +
               " again.";
    }
    const int32_t bootloader = outcome.bootloader.version;
    // Takes its decision from WorkOfUpdate, so that "Update due" and the images named after it
    // come from the same two flags.
    const UpdateWork work = WorkOfUpdate(bootloader, fwVersion);
    const std::string has =
        "the device has the bootloader " + BootloaderVersionText(bootloader) + " and the firmware " + Hex(fwVersion);
    std::string line =
        work.bootloader || work.firmware
            ? "Update due: " + has + "; " + next.update + " would write " + Images(work.bootloader, work.firmware) + "."
            : "Current: " + has + "; " + next.update + " has nothing to write.";
    // Applies to both lines above, whether an update is due or not; a check that failed has
    // returned before this.
    if (!outcome.restarted) line += kNotRestarted;
    return line;
}

}  // namespace korvane
