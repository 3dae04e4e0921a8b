#include "flash/sector_erase.h"

#include <cstdio>

#include "flash/bootloader_steps.h"
#include "flash/flash_protocol.h"

namespace korvane {

namespace {

struct SectorPlan {
    int8_t sector;
    uint32_t waitMs;
    uint8_t checkByte;
};

constexpr SectorPlan kBootloaderSector = {4, 2000, 0xA0};
constexpr SectorPlan kFirmwareSectors[] = {{3, 1200, 0xA2}, {2, 1200, 0xA4}, {1, 3500, 0xA6}, {0, 4000, 0xA8}};

std::string SectorText(const char* format, int sector) {
    char text[32];
    std::snprintf(text, sizeof text, format, sector);
    return text;
}

}  // namespace

bool EraseSector(FlashLink& link, int8_t sector, uint32_t waitMs, uint8_t checkByte) {
    const auto s = static_cast<uint8_t>(sector);
    if (!link.SendRequest(FlashRequest::Erase(s, checkByte))) {
        link.Message("HidD_SetFeature Error");
        return false;
    }
    link.Wait(waitMs);
    AnswerBuffer pGetFeature{};
    if (!link.ReadReply(pGetFeature)) {
        link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
        return false;
    }
    if (!AnswerIs(pGetFeature, FLASH_CMD_ERASE, s, FLASH_STATUS_OK)) {
        link.Message("Erase Fail");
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
        link.Message("Erase: the built-in images are not decoded, so nothing was erased "
                     "(only the update decodes them, and writes them back after its erase)");
        return false;
    }
    bool erased = true;
    if (bootloader) {
        // The bootloader sector's status text is the device tool's own, typo included.
        link.Status(SectorText("Era8se Sector %d ", kBootloaderSector.sector));
        erased &= EraseSector(link, kBootloaderSector.sector, kBootloaderSector.waitMs, kBootloaderSector.checkByte);
    }
    if (firmware) {
        for (const SectorPlan& plan : kFirmwareSectors) {
            link.Status(SectorText("Erase Sector %d ", plan.sector));
            erased &= EraseSector(link, plan.sector, plan.waitMs, plan.checkByte);
        }
    }
    return erased;
}

}  // namespace korvane
