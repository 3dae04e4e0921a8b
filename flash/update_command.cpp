#include "flash/update_command.h"

#include "flash/single_step_commands.h"
#include "flash/update_procedure.h"
#include "hid/discovery.h"

namespace korvane {

void UpdateFirmware(FlashLink& link) {
    CommandContext& c = link.Context();
    for (int run = 0; run < 2; ++run) RunDiscovery(c.bus, c.dialog, c.digitizer, {c.fwVersionFile});
    if (HasDeviceMarker(c.digitizer.m_szDevicePath)) c.images.Decode();
    WriteImages(link, c.images);
    CloseHid(link);
}

}  // namespace korvane
