#include "flash/version_check.h"

#include <cstdio>

#include "flash/flash_protocol.h"
#include "flash/single_step_commands.h"
#include "hid/discovery.h"

namespace korvane {

namespace {

void EnterFlashMode(FlashLink& link) {
    CDigitizer& digitizer = link.Digitizer();
    for (int pass = 0; pass < kFlashTries && !digitizer.m_bFlashMode; ++pass) {
        if (link.SendRequest(FlashRequest::Switch())) {
            link.Wait(kRetryWaitMs);
            CheckFlash(link);
            if (digitizer.m_bFlashMode) return;
        }
        link.Wait(kRetryWaitMs);
    }
}

bool IsVersionCharacter(uint8_t c) { return c == BL_VERSION_OLD || c == BL_VERSION_CURRENT; }

// True when an accepted version character was shown.
bool QueryBootloaderVersion(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    for (int attempt = 0; attempt < kFlashTries; ++attempt) {
        if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION))) {
            link.Message("HidD_SetFeature Error");
            continue;
        }
        if (!link.ReadReply(pGetFeature)) continue;
        if (AnswerIs(pGetFeature, FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION, std::nullopt)) {
            if (!IsVersionCharacter(pGetFeature[3])) continue;
            link.Digitizer().m_nBlVersion = pGetFeature[3];
            link.Status(VersionVerdictText(pGetFeature[3], link.Digitizer().m_nFwVersion));
            return true;
        }
        const uint32_t answer = static_cast<uint32_t>(pGetFeature[0]) << 24 | pGetFeature[1] << 16 |
                                pGetFeature[2] << 8 | pGetFeature[3];
        char text[16];
        std::snprintf(text, sizeof text, "%x ", answer);
        link.Status(text);
    }
    return false;
}

}  // namespace

std::string VersionsText(int32_t blVersion, uint32_t fwVersion) {
    char text[64];
    std::snprintf(text, sizeof text, "BOOTLOADER Ver. %x \r\nFW Ver. 0x%x", static_cast<unsigned>(blVersion),
                  fwVersion);
    return text;
}

std::string VersionVerdictText(int32_t blVersion, uint32_t fwVersion) {
    const bool current = blVersion == BL_VERSION_CURRENT && fwVersion == FW_VERSION_CURRENT;
    return VersionsText(blVersion, fwVersion) + (current ? "\r\nCorrect\r\nClose " : "\r\nUpdate FW ");
}

void VersionCheck(FlashLink& link) {
    CommandContext& context = link.Context();
    link.Status("");
    RunDiscovery(context.bus, context.dialog, context.digitizer, {context.fwVersionFile});

    const bool found = context.digitizer.m_hDevice != kNoDevice;
    CheckFlash(link);
    EnterFlashMode(link);
    const bool flashMode = link.Digitizer().m_bFlashMode;
    const bool checked = flashMode && QueryBootloaderVersion(link);

    // Leave the bootloader in every case, even when it was never reached.
    ResetStart(link);
    CloseHid(link);
    // Without a verdict the check did not happen, which must not pass for one
    // (a device that was not found has said so already).
    if (found && !flashMode) {
        link.Message("Version: the device did not start its bootloader, so its version was not read");
    } else if (found && !checked) {
        link.Message("Version: the bootloader did not tell its version ('$' or '%'), so nothing was checked");
    }
}

}  // namespace korvane
