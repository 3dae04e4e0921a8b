#include "flash/version_check.h"

#include <cstdio>

#include "core/system_texts.h"
#include "flash/bootloader_steps.h"
#include "flash/single_step_commands.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {

std::string VersionsText(int32_t blVersion, uint32_t fwVersion) {
    char text[64];
    std::snprintf(text, sizeof text, system_text::kVersionsFormat, static_cast<unsigned>(blVersion), fwVersion);
    return text;
}

bool VersionsAreCurrent(int32_t blVersion, uint32_t fwVersion) {
    return blVersion == BL_VERSION_CURRENT && fwVersion == FW_VERSION_CURRENT;
}

std::string VersionVerdictText(int32_t blVersion, uint32_t fwVersion) {
    return VersionsText(blVersion, fwVersion) +
           (VersionsAreCurrent(blVersion, fwVersion) ? system_text::kVersionsCurrent : system_text::kVersionsOutdated);
}

VersionCheckOutcome VersionCheck(FlashLink& link, DeviceFinder& finder, BootloaderState known) {
    link.Status("");
    finder.Find();

    VersionCheckOutcome outcome{.checked = false, .found = true, .reason = {}, .bootloader = known};
    if (link.Device().m_hDevice == kNoDevice) {
        // Discovery has said so; every request would go to no device.
        outcome.found = false;
        outcome.reason = "no digitizer was found";
        return outcome;
    }
    BootloaderState& bootloader = outcome.bootloader;
    // Each step takes its tries, also on a device that has left the bus: a
    // check is short, and its failures are said once with their count. One
    // that stopped answering would make each try wait out the transport's
    // timeout, so the check ends at the first.
    const std::optional<bool> running = CheckFlash(link);
    FlashModeCheck mode{.flashMode = running.value_or(bootloader.flashMode), .answered = running.has_value()};
    if (!link.RunEnds()) mode = SwitchUntilFlashMode(link, mode);
    bootloader.flashMode = mode.flashMode;
    const CheckedVersion query =
        bootloader.flashMode && !link.RunEnds() ? QueryVersionForCheck(link) : CheckedVersion{};
    outcome.checked = query.version.has_value();
    if (outcome.checked) {
        bootloader.version = *query.version;
        link.Status(VersionVerdictText(bootloader.version, link.Device().m_nFwVersion));
    }

    // Leave the bootloader in every case, even when it was never reached. A
    // device that left the bus fails this last request too; one that
    // stopped answering would only wait out the transport's timeout again.
    const bool gone = link.DeviceGone();
    const DeviceLoss loss = link.Loss();
    outcome.restarted = !link.RunEnds() && ResetStart(link);
    CloseHid(link);
    // Without a verdict the check did not happen, which must not pass for one.
    if (gone && !outcome.checked) {
        outcome.reason = DeviceLossText(loss);
        link.Message(loss == DeviceLoss::StoppedAnswering
                         ? "Version: the device stopped answering, so its version was not read; unplug it and plug "
                           "it in again, then run korvane version"
                         : "Version: the device was disconnected, so its version was not read; plug it in again, "
                           "then run korvane version");
    } else if (!bootloader.flashMode && !mode.answered) {
        // Every read failed: the bootloader may well be running.
        outcome.reason = "the device answered no request to tell whether its bootloader runs";
        link.Message(
            "Version: the device answered no request to tell whether its bootloader runs, so its version "
            "was not read; check its connection, then run korvane version again");
    } else if (!bootloader.flashMode) {
        outcome.reason = "the device did not start its bootloader";
        link.Message("Version: the device did not start its bootloader, so its version was not read");
    } else if (!outcome.checked && query.markErased) {
        outcome.reason = "the bootloader's version mark is erased";
        link.Message(
            "Version: the bootloader's version mark is erased: the bootloader was not completely "
            "written; korvane update rewrites it");
    } else if (!outcome.checked) {
        outcome.reason = "the bootloader did not tell its version";
        link.Message("Version: the bootloader did not tell its version ('$' or '%'), so nothing was checked");
    }
    return outcome;
}

}  // namespace korvane
