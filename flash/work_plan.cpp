/*
 * Adds up the protocol's fixed waits into lists of phases, each with its expected milliseconds.
 * The update plan puts the bootloader start in front of the after-versions plan with both images
 * needed, so the two agree from the erase on. Nothing here talks to a device or keeps state.
 */
#include "flash/work_plan.h"

#include "flash/flash_sectors.h"
#include "flash/flash_timing.h"
#include "image/image_texts.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

// Integer division drops a remainder, so these counts are exact only while the record totals are
// multiples of the block size.
constexpr uint32_t kBootloaderBlocks = BL_IMAGE_RECORDS / FLASH_RECORDS_PER_BLOCK;
constexpr uint32_t kFirmwareBlocks = FW_IMAGE_RECORDS / FLASH_RECORDS_PER_BLOCK;

// The switch and the bootloader's first answers.
constexpr uint32_t kStartMs = kSwitchWaitMs + kRetryWaitMs;

uint32_t EraseMs(bool bootloader, bool firmware) {
    uint32_t ms = 3 * kRetryWaitMs;  // around the unlock and the erase
    if (bootloader) ms += kBootloaderSector.eraseWaitMs;
    if (firmware) {
        for (const FlashSector& sector : kFirmwareSectors) ms += sector.eraseWaitMs;
    }
    return ms;
}

}  // namespace

// With neither image needed the plan still holds Erasing, at its three retry waits, and
// Restarting.
std::vector<PhaseWork> UpdatePlanAfterVersions(bool bootloader, bool firmware) {
    std::vector<PhaseWork> plan = {{Phase::Erasing, EraseMs(bootloader, firmware)}};
    if (bootloader) {
        plan.push_back({Phase::WritingBootloader, kBootloaderBlocks * kWriteAnswerWaitMs + kAfterBootloaderWaitMs});
    }
    // The end-of-image waits come only with the firmware: a bootloader-only plan goes from writing
    // straight to the restart.
    if (firmware) {
        plan.push_back({Phase::WritingFirmware, kFirmwareBlocks * kWriteAnswerWaitMs});
        plan.push_back({Phase::MarkingComplete, kFirstEndOfImageWaitMs + kClosingEndOfImageWaitMs});
    }
    plan.push_back({Phase::Restarting, kResetWaitMs});
    return plan;
}

std::vector<PhaseWork> UpdatePlan() {
    std::vector<PhaseWork> plan = {{Phase::StartingBootloader, kStartMs}};
    for (const PhaseWork& work : UpdatePlanAfterVersions(true, true)) plan.push_back(work);
    return plan;
}

std::vector<PhaseWork> VerifyPlan() {
    return {{Phase::StartingBootloader, kStartMs + kAfterCheckWaitMs},
            {Phase::Verifying, (kFirmwareBlocks + 2) * kVerifyAnswerWaitMs},
            {Phase::Restarting, kResetWaitMs}};
}

}  // namespace korvane
