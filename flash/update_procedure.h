// The update procedure: into the bootloader, erase what is outdated, write
// the bootloader and firmware images, mark the update complete, restart.
#pragma once

#include <string>

#include "flash/bootloader_steps.h"
#include "flash/flash_link.h"

namespace korvane {

// How an update procedure ended.
struct UpdateOutcome {
    enum class Result {
        NotStarted,   // nothing was erased or written
        NothingToDo,  // bootloader and firmware were current
        Complete,     // everything needed was written and the update marked complete
        Incomplete,   // something needed was not carried out; the update is not marked complete
    };
    Result result = Result::NotStarted;
    std::string reason;  // what did not happen, for NotStarted and Incomplete
    bool bootloaderNeeded = false;
    bool firmwareNeeded = false;
    bool bootloaderUnwritten = false;  // needed, and not every block of it was carried out
    // The blocks of each image the device took, of those it has.
    struct Blocks {
        int written = 0;
        int total = 0;
    };
    Blocks bootloaderBlocks;
    Blocks firmwareBlocks;
    // A request failed because the device left the bus or stopped
    // answering: nothing was sent after it, and the reason says so.
    DeviceLoss lost = DeviceLoss::None;
    bool restarted = false;        // the device took the reset request
    BootloaderState bootloader;    // what is known of the bootloader after the procedure
    uint32_t firmwareVersion = 0;  // the device's firmware version before the procedure

    // Both current or written, and running again.
    bool Succeeded() const { return (result == Result::NothingToDo || result == Result::Complete) && restarted; }
};

// The whole update procedure on the open device with the decoded images,
// from what is known of its bootloader and the firmware version discovery
// read; the device stays open. The update is marked complete (the
// end-of-image records) only when every erase and every block it needed
// was carried out.
UpdateOutcome RunUpdateProcedure(FlashLink& link, const CFirmwareImages& images, BootloaderState known,
                                 uint32_t fwVersion);

}  // namespace korvane
