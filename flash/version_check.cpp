#include "flash/version_check.h"

#include <cstdio>

#include "flash/bootloader_steps.h"
#include "flash/single_step_commands.h"
#include "wire/flash_protocol.h"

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

VersionCheckOutcome VersionCheck(FlashLink& link, DeviceFinder& finder, BootloaderState known) {
    link.Status("");
    finder.Find();

    const bool found = link.Device().m_hDevice != kNoDevice;
    VersionCheckOutcome outcome{.checked = false, .found = found, .reason = {}, .bootloader = known};
    BootloaderState& bootloader = outcome.bootloader;
    const std::optional<bool> running = CheckFlash(link);
    FlashModeCheck mode{.flashMode = running.value_or(bootloader.flashMode), .answered = running.has_value()};
    if (!link.DeviceGone()) mode = SwitchUntilFlashMode(link, mode);
    bootloader.flashMode = mode.flashMode;
    const CheckedVersion query =
        bootloader.flashMode && !link.DeviceGone() ? QueryVersionForCheck(link) : CheckedVersion{};
    outcome.checked = query.version.has_value();
    if (outcome.checked) {
        bootloader.version = *query.version;
        link.Status(VersionVerdictText(bootloader.version, link.Device().m_nFwVersion));
    }

    // Leave the bootloader in every case, even when it was never reached;
    // a device that left the bus, or stopped answering, has nothing to leave.
    const bool gone = link.DeviceGone();
    const DeviceLoss loss = link.Loss();
    outcome.restarted = !gone && ResetStart(link);
    CloseHid(link);
    // Without a verdict the check did not happen, which must not pass for one
    // (a device that was not found has said so already).
    if (!found) outcome.reason = "no digitizer was found";
    if (found && gone && !outcome.checked) {
        outcome.reason = DeviceLossText(loss);
        link.Message(loss == DeviceLoss::StoppedAnswering
                         ? "Version: the device stopped answering, so its version was not read; unplug it and plug "
                           "it in again, then run korvane version"
                         : "Version: the device was disconnected, so its version was not read; plug it in again, "
                           "then run korvane version");
    } else if (found && !bootloader.flashMode && !mode.answered) {
        // Every read failed: the bootloader may well be running.
        outcome.reason = "the device answered no request to tell whether its bootloader runs";
        link.Message("Version: the device answered no request to tell whether its bootloader runs, so its version "
                     "was not read; check its connection, then run korvane version again");
    } else if (found && !bootloader.flashMode) {
        outcome.reason = "the device did not start its bootloader";
        link.Message("Version: the device did not start its bootloader, so its version was not read");
    } else if (found && !outcome.checked && query.markErased) {
        outcome.reason = "the bootloader's version mark is erased";
        link.Message("Version: the bootloader's version mark is erased: the bootloader was not completely "
                     "written; korvane update rewrites it");
    } else if (found && !outcome.checked) {
        outcome.reason = "the bootloader did not tell its version";
        link.Message("Version: the bootloader did not tell its version ('$' or '%'), so nothing was checked");
    }
    return outcome;
}

}  // namespace korvane
