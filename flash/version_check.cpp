#include "flash/version_check.h"

#include <cstdio>

#include "flash/bootloader_steps.h"
#include "flash/flash_protocol.h"
#include "flash/single_step_commands.h"
#include "hid/discovery.h"

namespace korvane {

std::string VersionsText(int32_t blVersion, uint32_t fwVersion) {
    char text[64];
    std::snprintf(text, sizeof text, "BOOTLOADER Ver. %x \r\nFW Ver. 0x%x", static_cast<unsigned>(blVersion),
                  fwVersion);
    return text;
}

bool VersionsAreCurrent(int32_t blVersion, uint32_t fwVersion) {
    return blVersion == BL_VERSION_CURRENT && fwVersion == FW_VERSION_CURRENT;
}

std::string VersionVerdictText(int32_t blVersion, uint32_t fwVersion) {
    return VersionsText(blVersion, fwVersion) +
           (VersionsAreCurrent(blVersion, fwVersion) ? "\r\nCorrect\r\nClose " : "\r\nUpdate FW ");
}

bool VersionCheck(FlashLink& link) {
    CommandContext& context = link.Context();
    link.Status("");
    RunDiscovery(context.bus, context.dialog, context.digitizer, context.Discovery());

    const bool found = context.digitizer.m_hDevice != kNoDevice;
    CheckFlash(link);
    SwitchUntilFlashMode(link);
    const bool flashMode = link.Digitizer().m_bFlashMode;
    bool markErased = false;
    const bool checked = flashMode && QueryVersionForCheck(link, markErased);
    if (checked) link.Status(VersionVerdictText(link.Digitizer().m_nBlVersion, link.Digitizer().m_nFwVersion));

    // Leave the bootloader in every case, even when it was never reached.
    ResetStart(link);
    CloseHid(link);
    // Without a verdict the check did not happen, which must not pass for one
    // (a device that was not found has said so already).
    if (found && !flashMode) {
        link.Message("Version: the device did not start its bootloader, so its version was not read");
    } else if (found && !checked && markErased) {
        link.Message("Version: the bootloader's version mark is erased: the bootloader was not completely "
                     "written; korvane update rewrites it");
    } else if (found && !checked) {
        link.Message("Version: the bootloader did not tell its version ('$' or '%'), so nothing was checked");
    }
    return checked;
}

}  // namespace korvane
