/*
 * Turns the versions the device told into a plan of sectors and works through it, one request and
 * one answer per sector. Each failure is shown as it happens and folded into a single result, so
 * the caller learns that something failed but not which sector. With neither part out of date,
 * nothing is sent and the result is true.
 */
#include "flash/sector_erase.h"

#include <cstdio>

#include "core/system_texts.h"
#include "flash/bootloader_steps.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

std::string SectorText(const char* format, int sector) {
    char text[32];
    std::snprintf(text, sizeof text, format, sector);
    return text;
}

}  // namespace

bool EraseSector(FlashLink& link, const FlashSector& sector) {
    // The same byte goes out in the request and must come back as the answer's echo, so an answer
    // about another sector counts as a failure.
    const auto s = static_cast<uint8_t>(sector.sector);
    if (!link.SendRequest(FlashRequest::Erase(s, sector.checkByte))) {
        link.Message(system_text::kSendError);
        return false;
    }
    link.Wait(sector.eraseWaitMs);
    AnswerBuffer pGetFeature{};
    if (!link.ReadReply(pGetFeature)) {
        link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
        return false;
    }
    if (!AnswerIs(pGetFeature, FLASH_CMD_ERASE, s, FLASH_STATUS_OK)) {
        link.Message(system_text::kEraseFail);
        return false;
    }
    return true;
}

bool Erase(FlashLink& link, const CFirmwareImages& images, int32_t blVersion, uint32_t fwVersion) {
    const bool bootloader = BootloaderNeedsWriting(blVersion);
    const bool firmware = fwVersion != FW_VERSION_CURRENT;
    // An erased sector with nothing to write back is a device left without
    // its bootloader or firmware.
    if ((bootloader || firmware) && !images.Decoded()) {
        link.Message(
            "Erase: the built-in images are not decoded, so nothing was erased "
            "(only the update decodes them, and writes them back after its erase)");
        return false;
    }
    // How far the erase has come, by the time each sector takes.
    int totalMs = 0;
    // With both parts planned the total is 2000 + 1200 + 1200 + 3500 + 4000 = 11900 ms, so the
    // bootloader sector alone moves progress to 2000 of 11900.
    if (bootloader) totalMs += static_cast<int>(kBootloaderSector.eraseWaitMs);
    if (firmware) {
        for (const FlashSector& sector : kFirmwareSectors) totalMs += static_cast<int>(sector.eraseWaitMs);
    }
    int doneMs = 0;
    const auto erase = [&](const FlashSector& sector) {
        const bool done = EraseSector(link, sector);
        // Counted for a failed sector too, so a plan that runs to its end reaches the total.
        doneMs += static_cast<int>(sector.eraseWaitMs);
        link.AdvancePhase(doneMs, totalMs);
        return done;
    };
    bool erased = true;
    if (bootloader) {
        // The bootloader sector's status text is the device tool's own, typo included.
        link.Status(SectorText(system_text::kBootloaderSectorEraseFormat, kBootloaderSector.sector));
        erased &= erase(kBootloaderSector);
        if (link.RunEnds()) return false;  // no later sector could be reached
    }
    if (firmware) {
        for (const FlashSector& sector : kFirmwareSectors) {
            link.Status(SectorText(system_text::kSectorEraseFormat, sector.sector));
            // The &= calls erase whatever came before; a short-circuiting && would skip every
            // sector after a failure.
            erased &= erase(sector);
            if (link.RunEnds()) return false;
        }
    }
    return erased;
}

}  // namespace korvane
