// The windowed program's clock while the user watches a command: the
// command runs on the window's own thread, and its waits are where the
// window is kept alive.
#pragma once

#include "core/clock.h"

namespace korvane {

// Waits the whole time asked, dispatching the thread's messages as they
// come, so that the window paints, moves and answers while the protocol
// waits. A window's modal loop (a drag of its title bar, its system menu)
// runs inside a dispatch and can stretch a wait; the protocol's waits are
// minimums, so a longer one is harmless.
class MessageDispatchingClock final : public Clock {
public:
    void Sleep(uint32_t milliseconds) override;
};

}  // namespace korvane
