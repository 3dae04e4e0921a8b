// The ways into the bootloader and the queries of its version. The variants
// differ because the commands that use them differ in what they need.
#pragma once

#include <optional>

#include "flash/flash_link.h"

namespace korvane {

// What is known of the device's bootloader: whether it runs, and the
// version character it last told. The steps that need it take what the
// dialog knows and return what they learned; the dialog keeps it.
struct BootloaderState {
    bool flashMode = false;
    int32_t version = 0;
};

// The Enter Flash button: switch requests until one is taken, at once and
// without a wait, since the button only asks and reads nothing after.
void EnterFlash(FlashLink& link);

// The update's and verify's way in: every refused switch said (a failure
// they get past is still shown) and followed by 50 ms, 100 ms for the
// bootloader to start, and the device closed when it never takes the
// switch, since neither must go on then. True when it took it.
bool SwitchIntoBootloader(FlashLink& link);

// What is known of whether the bootloader runs, and whether any Check Flash
// read an answer at all (with none, its not running is not known either).
struct FlashModeCheck {
    bool flashMode = false;
    bool answered = false;
};

// The version check's way in: after each taken switch it asks whether the
// bootloader runs, since the check reads its version only in flash mode.
// Starts from what is known (nothing is sent when it runs) and returns what
// is known after.
FlashModeCheck SwitchUntilFlashMode(FlashLink& link, FlashModeCheck known);

// Whether the bootloader that told this version is to be erased and
// written: an old one, or one whose last write was cut short.
bool BootloaderNeedsWriting(int32_t blVersion);

// The update's query: the character of the last well-formed answer, since
// the erase plan works from whatever the bootloader said (nothing when no
// answer was well-formed); silent but for failed sends, 50 ms between tries.
std::optional<int32_t> QueryVersionForUpdate(FlashLink& link);

// What the version check's query learned.
struct CheckedVersion {
    std::optional<int32_t> version;  // the accepted character: '$' or '%'
    bool markErased = false;         // the last well-formed answer carried an erased version mark
};

// The version check's query: only '$' or '%' is accepted, an answer to
// another request is shown as a number, and no try waits, since the check
// writes nothing.
CheckedVersion QueryVersionForCheck(FlashLink& link);

}  // namespace korvane
