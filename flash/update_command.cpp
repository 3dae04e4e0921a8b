#include "flash/update_command.h"

#include "flash/single_step_commands.h"
#include "hid/discovery.h"

namespace korvane {

UpdateOutcome UpdateFirmware(FlashLink& link) {
    CommandContext& c = link.Context();
    std::set<std::string> shownOnce;
    DiscoveryTarget target = c.Discovery();
    target.shownOnce = &shownOnce;
    for (int run = 0; run < 2; ++run) RunDiscovery(c.bus, c.dialog, c.digitizer, target);
    if (c.digitizer.m_hDevice == kNoDevice) {
        // Discovery has said so; the update procedure would send nothing.
        UpdateOutcome notFound;
        notFound.reason = "the digitizer was not found";
        return notFound;
    }
    if (HasDeviceMarker(c.digitizer.m_szDevicePath)) c.images.Decode();
    const UpdateOutcome outcome = WriteImages(link, c.images);
    CloseHid(link);
    return outcome;
}

}  // namespace korvane
