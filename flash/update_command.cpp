/*
 * Runs the whole update, from the search to the close, and hands back the procedure's outcome.
 */
#include "flash/update_command.h"

#include "flash/single_step_commands.h"

namespace korvane {

UpdateOutcome UpdateFirmware(FlashLink& link, DeviceFinder& finder, CFirmwareImages& images, BootloaderState known,
                             std::set<std::string>& shownOnce) {
    for (int run = 0; run < 2; ++run) finder.Find(&shownOnce);
    if (link.Device().m_hDevice == kNoDevice) {
        // Discovery has said so; the update procedure would send nothing.
        UpdateOutcome notFound;
        notFound.reason = "the digitizer was not found";
        notFound.bootloader = known;
        return notFound;
    }
    // Images still undecoded after this make the procedure stop with a reason before it sends
    // anything.
    if (HasDeviceMarker(link.Device().m_szDevicePath)) images.Decode();
    const UpdateOutcome outcome = RunUpdateProcedure(link, images, known, link.Device().m_nFwVersion);
    // The early return above skips this, since no device is open there.
    CloseHid(link);
    return outcome;
}

}  // namespace korvane
