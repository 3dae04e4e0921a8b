#include "flash/update_command.h"

#include "app/control_ids.h"
#include "flash/single_step_commands.h"
#include "flash/update_procedure.h"
#include "hid/discovery.h"

namespace korvane {

void UpdateFirmware(FlashLink& link) {
    KorvaneServices& s = link.Services();
    s.dialog.EnableItem(IDC_FW_UPDATE, false);
    for (int run = 0; run < 2; ++run) RunDiscovery(s.bus, s.dialog, s.digitizer, {s.fwVersionFile});
    if (HasDeviceMarker(s.digitizer.m_szDevicePath)) s.images.Decode();
    WriteImages(link, s.images);
    s.dialog.EnableItem(IDC_FW_UPDATE, true);
    CloseHid(link);
    s.dialog.EndDialog(IDCANCEL);
}

}  // namespace korvane
