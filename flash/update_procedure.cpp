#include "flash/update_procedure.h"

#include <cstdio>

#include "core/system_texts.h"
#include "flash/block_loop.h"
#include "flash/bootloader_steps.h"
#include "flash/flash_timing.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "flash/version_check.h"
#include "flash/work_plan.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

using Result = UpdateOutcome::Result;

// Whether the last request found the device gone or no longer answering;
// if so the procedure ends there with `result`, its failure said once:
// every later request could reach nothing, and each failure would only be
// shown again.
bool Gone(FlashLink& link, UpdateOutcome& outcome, Result result) {
    if (!link.RunEnds()) return false;
    link.SayWhyItEnds();
    outcome.lost = link.Loss();
    outcome.result = result;
    outcome.reason = DeviceLossText(outcome.lost);
    return true;
}

// True when the device took every block. The loop ends at the first block
// the device missed or refused: the block that carries the bootloader's
// version mark comes last, so a bootloader with a hole never tells a
// version, and the next update rewrites it.
bool WriteBootloader(FlashLink& link, const CFirmwareImages& images, UpdateOutcome::Blocks& written) {
    const int blocks = written.total;
    const BlockLoopResult result =
        RunBlockLoop(link, {FLASH_CMD_WRITE, FLASH_AREA_BOOTLOADER, BL_START_ADDRESS, images.m_anBlImage, blocks,
                            kWriteAnswerWaitMs, true, system_text::kBootloaderBlockFail,
                            [blocks](int done) {
                                char text[48];
                                std::snprintf(text, sizeof text, system_text::kBootloaderBlocksFormat, done, blocks);
                                return std::string(text);
                            },
                            blocks, nullptr, true});
    written.written = result.acknowledged;
    link.Wait(kAfterBootloaderWaitMs);
    return result.Complete(blocks);
}

// The two records that mark the update complete: the marker block is
// written, then the device compares it. True when the device carried out
// both.
bool SendEndOfImage(FlashLink& link, int acknowledged, int total) {
    struct Record {
        uint8_t command;
        uint8_t counter;
        uint32_t waitMs;
        const char* failMessage;
    };
    const Record records[] = {{FLASH_CMD_WRITE, 1, kFirstEndOfImageWaitMs, system_text::kFirstEndRecordFail},
                              {FLASH_CMD_VERIFY, 2, kClosingEndOfImageWaitMs, system_text::kClosingRecordFail}};
    link.BeginPhase(Phase::MarkingComplete);
    AnswerBuffer pGetFeature{};
    bool carriedOut = true;
    for (const Record& r : records) {
        const RecordOutcome outcome = ExchangeRecord(link, FlashRequest::EndOfImage(r.command, r.counter), r.waitMs,
                                                     FLASH_STATUS_OK, pGetFeature);
        if (outcome == RecordOutcome::Failed) {
            if (link.RunEnds()) return false;
            carriedOut = false;
            continue;
        }
        if (outcome == RecordOutcome::Rejected) {
            link.Status(AnswerDiagnosticText(pGetFeature));
            link.Message(r.failMessage);
            carriedOut = false;
            continue;
        }
        // The first record counts as a block; the closing one is only shown.
        if (r.command == FLASH_CMD_WRITE) {
            ShowCount(link, ++acknowledged, total);
        } else {
            ShowCount(link, acknowledged + 1, total);
        }
    }
    return carriedOut;
}

// The firmware's blocks; the end-of-image records are left to the caller.
// `total` counts the blocks and the records that follow them.
BlockLoopResult WriteFirmware(FlashLink& link, const CFirmwareImages& images, int blocks, int total) {
    // A block the device did not carry out (any status but 0) is refused,
    // never counted as written.
    return RunBlockLoop(link, {FLASH_CMD_WRITE, FLASH_AREA_FIRMWARE, static_cast<uint32_t>(images.m_nFirstAddress),
                               images.m_anFwImage, blocks, kWriteAnswerWaitMs, true, system_text::kFirmwareBlockFail,
                               [total](int done) {
                                   char text[48];
                                   std::snprintf(text, sizeof text, system_text::kFirmwareBlocksFormat,
                                                 FW_VERSION_CURRENT, done, total);
                                   return std::string(text);
                               },
                               total, nullptr});
}

// Erase, the image writes and the end-of-image records, once the bootloader
// runs and has told its version.
void Rewrite(FlashLink& link, const CFirmwareImages& images, uint32_t fwVersion, UpdateOutcome& outcome) {
    const int blocks = images.m_nFwRecords / FLASH_RECORDS_PER_BLOCK;
    outcome.bootloaderBlocks.total = images.m_nBlRecords / FLASH_RECORDS_PER_BLOCK;
    outcome.firmwareBlocks.total = blocks;
    link.Wait(kRetryWaitMs);
    link.BeginPhase(Phase::Erasing);
    if (outcome.bootloaderNeeded || outcome.firmwareNeeded) {
        Unlock(link);
        if (Gone(link, outcome, Result::NotStarted)) return;
    }
    link.Wait(kRetryWaitMs);
    const bool erased = Erase(link, images, outcome.bootloader.version, fwVersion);
    if (Gone(link, outcome, Result::Incomplete)) return;
    link.Wait(kRetryWaitMs);
    if (!outcome.bootloaderNeeded && !outcome.firmwareNeeded) {
        outcome.result = Result::NothingToDo;
        return;
    }
    if (outcome.bootloaderNeeded) link.BeginPhase(Phase::WritingBootloader);
    const bool bootloaderWritten = !outcome.bootloaderNeeded || WriteBootloader(link, images, outcome.bootloaderBlocks);
    outcome.bootloaderUnwritten = !bootloaderWritten;
    if (Gone(link, outcome, Result::Incomplete)) return;
    const int total = blocks + 3;
    BlockLoopResult firmware;
    if (outcome.firmwareNeeded) {
        link.BeginPhase(Phase::WritingFirmware);
        firmware = WriteFirmware(link, images, blocks, total);
        outcome.firmwareBlocks.written = firmware.acknowledged;
        if (Gone(link, outcome, Result::Incomplete)) return;
    }
    const bool firmwareWritten = !outcome.firmwareNeeded || firmware.Complete(blocks);

    outcome.result = Result::Incomplete;
    if (!erased) {
        outcome.reason = "a flash sector was not erased";
    } else if (!bootloaderWritten) {
        outcome.reason = "the device did not take every bootloader block";
    } else if (!firmwareWritten) {
        outcome.reason = "the device did not take every firmware block";
    } else if (outcome.firmwareNeeded && !SendEndOfImage(link, firmware.acknowledged, total)) {
        // Only an image whose every erase and block was carried out is marked complete.
        if (!Gone(link, outcome, Result::Incomplete)) {
            outcome.reason = "the device did not confirm the end-of-image records";
        }
    } else {
        outcome.result = Result::Complete;
    }
}

}  // namespace

UpdateOutcome RunUpdateProcedure(FlashLink& link, const CFirmwareImages& images, BootloaderState known,
                                 uint32_t fwVersion) {
    const GoneEndsTheRun longRun(link);
    const CDigitizer& device = link.Device();
    UpdateOutcome outcome;
    outcome.bootloader = known;
    outcome.firmwareVersion = fwVersion;
    if (device.m_hDevice == kNoDevice) {
        link.Message("Write: no device is open, so nothing was sent (Get HID finds it first)");
        outcome.reason = "no device is open";
        return outcome;
    }
    if (!images.Decoded()) {
        // Erasing with nothing to write back would leave the device without firmware.
        link.Message(
            "Write: the built-in images are not decoded, so nothing was sent "
            "(only the update decodes them, for a device whose path carries a device marker)");
        outcome.reason = "the built-in images are not decoded";
        return outcome;
    }
    if (device.m_Caps.Usage != kPenUsage) {
        outcome.reason = "the open interface is not the digitizer's";
        return outcome;
    }
    link.BeginPhase(Phase::StartingBootloader);
    if (device.m_Caps.UsagePage == kDigitizerUsagePage) {
        if (!HasDeviceMarker(device.m_szDevicePath)) {
            outcome.reason = "the open interface's path carries no device marker";
            return outcome;
        }
        if (!SwitchIntoBootloader(link)) {
            if (!Gone(link, outcome, Result::NotStarted)) {
                outcome.reason = "the device did not take the request to start its bootloader";
            }
            return outcome;
        }
    } else if (device.m_Caps.UsagePage != kBootloaderUsagePage) {
        // A bootloader enumerates on the vendor page and needs no switch.
        outcome.reason = "the open interface is not the digitizer's";
        return outcome;
    }

    BootloaderState& bootloader = outcome.bootloader;
    bootloader.flashMode = CheckFlash(link).value_or(bootloader.flashMode);
    if (Gone(link, outcome, Result::NotStarted)) return outcome;
    if (!bootloader.flashMode) {
        outcome.reason = "the device did not report its bootloader running";
    } else {
        bootloader.version = QueryVersionForUpdate(link).value_or(bootloader.version);
        if (Gone(link, outcome, Result::NotStarted)) return outcome;
        link.Status(VersionsText(bootloader.version, fwVersion));
        if (bootloader.version == 0) {
            link.Message(system_text::kNoBootloaderVersion);
            outcome.reason = "the bootloader did not tell its version";
        } else {
            outcome.bootloaderNeeded = BootloaderNeedsWriting(bootloader.version);
            outcome.firmwareNeeded = fwVersion != FW_VERSION_CURRENT;
            link.PlanPhases(UpdatePlanAfterVersions(outcome.bootloaderNeeded, outcome.firmwareNeeded));
            Rewrite(link, images, fwVersion, outcome);
            // Nothing is left to restart.
            if (outcome.lost != DeviceLoss::None) return outcome;
        }
    }
    link.BeginPhase(Phase::Restarting);
    outcome.restarted = ResetStart(link);
    return outcome;
}

}  // namespace korvane
