// What the main dialog works with: the commands' context and the dialog's
// own host; all of it outlives the dialog.
#pragma once

#include <string>

#include "app/dialog/closing_lines.h"
#include "app/dialog/dialog_host.h"
#include "flash/command_context.h"

namespace korvane {

struct KorvaneServices {
    KorvaneServices(HidBus& bus, Clock& clock, DialogHost& dialog, CDigitizer& digitizer, CFirmwareImages& images,
                    std::string fwVersionFile, DeviceSelector device = {})
        : dialog(dialog),
          commands{bus, clock, dialog, digitizer, images, std::move(fwVersionFile), std::move(device)} {}

    DialogHost& dialog;
    CommandContext commands;
    // How the closing lines name what to run next.
    NextCommands next = {};
};

}  // namespace korvane
