#include "flash/update_command.h"

#include "flash/single_step_commands.h"
#include "hid/discovery.h"

namespace korvane {

UpdateOutcome UpdateFirmware(FlashLink& link) {
    CommandContext& c = link.Context();
    for (int run = 0; run < 2; ++run) RunDiscovery(c.bus, c.dialog, c.digitizer, {c.fwVersionFile});
    if (HasDeviceMarker(c.digitizer.m_szDevicePath)) c.images.Decode();
    const UpdateOutcome outcome = WriteImages(link, c.images);
    CloseHid(link);
    return outcome;
}

}  // namespace korvane
