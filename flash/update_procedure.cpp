#include "flash/update_procedure.h"

#include <cstdio>

#include "flash/block_loop.h"
#include "flash/flash_protocol.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "flash/version_check.h"

namespace korvane {

namespace {

// The running firmware takes the switch request; the bootloader then runs.
bool SwitchToBootloader(FlashLink& link) {
    for (int attempt = 0; attempt < kFlashTries; ++attempt) {
        if (link.SendRequest(FlashRequest::Switch())) {
            link.Wait(kSwitchWaitMs);
            return true;
        }
        link.Wait(kRetryWaitMs);
    }
    link.Message("Enter Flash Error");
    CloseHid(link);
    return false;
}

// Stores the version character of every well-formed answer; stops at '$' or '%'.
void QueryBootloaderVersion(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    for (int attempt = 0; attempt < kFlashTries; ++attempt) {
        if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION))) {
            link.Message("HidD_SetFeature Error");
        } else if (link.ReadReply(pGetFeature) &&
                   AnswerIs(pGetFeature, FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION, std::nullopt)) {
            link.Digitizer().m_nBlVersion = pGetFeature[3];
            if (pGetFeature[3] == BL_VERSION_OLD || pGetFeature[3] == BL_VERSION_CURRENT) return;
        }
        if (attempt + 1 < kFlashTries) link.Wait(kRetryWaitMs);
    }
}

void WriteBootloader(FlashLink& link, const CFirmwareImages& images) {
    const int blocks = images.m_nBlRecords / FLASH_RECORDS_PER_BLOCK;
    RunBlockLoop(link, {FLASH_CMD_WRITE, FLASH_AREA_BOOTLOADER, BL_START_ADDRESS, images.m_anBlImage, blocks,
                        kWriteAnswerWaitMs, true, "Write Fail a",
                        [blocks](int done) {
                            char text[48];
                            std::snprintf(text, sizeof text, "Update 0025 BL FW %d / %d ", done, blocks);
                            return std::string(text);
                        },
                        nullptr});
    link.Wait(kAfterBootloaderWaitMs);
}

// The two records that mark the update complete: the marker block is
// written, then the device compares it.
void SendEndOfImage(FlashLink& link, int acknowledged, int total) {
    struct Record {
        uint8_t command;
        uint8_t counter;
        uint32_t waitMs;
        const char* failMessage;
    };
    const Record records[] = {{FLASH_CMD_WRITE, 1, kFirstEndOfImageWaitMs, "Write Fail2"},
                              {FLASH_CMD_VERIFY, 2, kClosingEndOfImageWaitMs, "Write Fail3"}};
    AnswerBuffer pGetFeature{};
    for (const Record& r : records) {
        const RecordOutcome outcome =
            ExchangeRecord(link, FlashRequest::EndOfImage(r.command, r.counter), r.waitMs, pGetFeature);
        if (outcome == RecordOutcome::Failed) continue;
        if (outcome == RecordOutcome::Rejected) {
            link.Status(AnswerDiagnosticText(pGetFeature));
            link.Message(r.failMessage);
            continue;
        }
        // The first record counts as a block; the closing one is only shown.
        if (r.command == FLASH_CMD_WRITE) {
            link.Status(ProgressText(++acknowledged, total));
        } else {
            link.Status(ProgressText(acknowledged + 1, total));
        }
    }
}

void WriteFirmware(FlashLink& link, const CFirmwareImages& images) {
    const int blocks = images.m_nFwRecords / FLASH_RECORDS_PER_BLOCK;
    const int total = blocks + 3;
    const BlockLoopResult result =
        RunBlockLoop(link, {FLASH_CMD_WRITE, FLASH_AREA_FIRMWARE, static_cast<uint32_t>(images.m_nFirstAddress),
                            images.m_anFwImage, blocks, kWriteAnswerWaitMs, false, "Write Fail b",
                            [total](int done) {
                                char text[48];
                                std::snprintf(text, sizeof text, "Update %04Xh FW %d / %d ", FW_VERSION_CURRENT,
                                              done, total);
                                return std::string(text);
                            },
                            nullptr});
    SendEndOfImage(link, result.acknowledged, total);
}

}  // namespace

void WriteImages(FlashLink& link, const CFirmwareImages& images) {
    CDigitizer& digitizer = link.Digitizer();
    if (digitizer.m_Caps.Usage != kPenUsage) return;
    if (digitizer.m_Caps.UsagePage == kDigitizerUsagePage) {
        if (!HasDeviceMarker(digitizer.m_szDevicePath)) return;
        if (!SwitchToBootloader(link)) return;
    } else if (digitizer.m_Caps.UsagePage != kBootloaderUsagePage) {
        return;  // a bootloader enumerates on the vendor page and needs no switch
    }

    CheckFlash(link);
    if (digitizer.m_bFlashMode) {
        QueryBootloaderVersion(link);
        link.Status(VersionsText(digitizer.m_nBlVersion, digitizer.m_nFwVersion));
        if (digitizer.m_nBlVersion == 0) {
            link.Message("ERROR");
        } else {
            const bool bootloaderOld = digitizer.m_nBlVersion == BL_VERSION_OLD;
            const bool firmwareOld = digitizer.m_nFwVersion != FW_VERSION_CURRENT;
            link.Wait(kRetryWaitMs);
            if (bootloaderOld || firmwareOld) Unlock(link);
            link.Wait(kRetryWaitMs);
            Erase(link);
            link.Wait(kRetryWaitMs);
            if (bootloaderOld) WriteBootloader(link, images);
            if (firmwareOld) WriteFirmware(link, images);
        }
    }
    ResetStart(link);
}

}  // namespace korvane
