// Keeps the user's interruptions from cutting a flash write short: while an
// instance lives, an interruption (on POSIX SIGINT, SIGTERM and SIGHUP; on
// Windows the console's Ctrl-C, Ctrl-Break and close events) is held, not
// acted on; one that was ignored already stays ignored. On POSIX, SIGPIPE
// is ignored meanwhile. The run reads the held interruption as a value once
// it has said how it ended, and then ends as the interruption would have
// ended it: nothing is acted on behind the run's back.
#pragma once

#include <optional>
#include <string>

namespace korvane {

class DeferredSignals {
public:
    DeferredSignals();
    // Gives the interruptions back their usual effect; one held stays held.
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
};

// The interruption held since the last DeferredSignals began, as the
// platform numbers it; nothing when none came. Any thread may ask.
std::optional<int> HeldInterruption();
// A new run begins: one held by a run before it is no concern of its own.
void ForgetHeldInterruption();
// Its name, as a user reads it: "INT", "TERM", "HUP"; "Ctrl-C"...
std::string InterruptionName(int interruption);
// The exit status of a run the interruption ended: 128 + the signal's
// number on POSIX, the console's own status on Windows.
int InterruptedExitStatus(int interruption);
// Ends the process as the interruption would have ended it, had it not
// been held. For the end of a run, once its output is out.
[[noreturn]] void EndForInterruption(int interruption);

}  // namespace korvane
