// What the commands work with; all of it outlives the dialog.
#pragma once

#include <string>

#include "app/dialog_host.h"
#include "hid/clock.h"
#include "hid/digitizer.h"
#include "hid/hid_bus.h"
#include "image/firmware_images.h"

namespace korvane {

struct KorvaneServices {
    HidBus& bus;
    Clock& clock;
    DialogHost& dialog;
    CDigitizer& digitizer;
    CFirmwareImages& images;
    std::string fwVersionFile;
};

}  // namespace korvane
