// The commands' world as the tests give it to them: a virtual clock, a
// dialog that records what the user saw, a temporary folder for
// FW_Version.ini and images not yet decoded, over a bus the test chooses.
#pragma once

#include <memory>

#include "app/dialog/korvane_services.h"
#include "core/clock.h"
#include "flash/device_finder.h"
#include "flash/flash_link.h"
#include "image/firmware_images.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"

namespace korvane::testing {

struct CommandServices {
    // The commands wait on the virtual clock, or on realClock when given (a
    // run that really waits, whose virtual clock then stays empty).
    explicit CommandServices(HidBus& bus, Clock* realClock = nullptr)
        : bus(bus), waits(realClock != nullptr ? *realClock : clock) {}
    CommandServices(const CommandServices&) = delete;
    CommandServices& operator=(const CommandServices&) = delete;

    HidBus& bus;
    VirtualClock clock;
    Clock& waits;
    RecordingDialogHost dialog;
    CDigitizer digitizer;
    TempDir dir;
    std::unique_ptr<CFirmwareImages> images = std::make_unique<CFirmwareImages>();
    KorvaneServices services{bus, waits, dialog, digitizer, *images, dir / "FW_Version.ini"};
    FlashLink link{services.commands};
    DeviceFinder finder{services.commands};
};

}  // namespace korvane::testing
