// Keeps the user's interruptions from cutting a flash write short: while an
// instance lives, an interruption (on POSIX SIGINT, SIGTERM and SIGHUP; on
// Windows the console's Ctrl-C, Ctrl-Break and close events) is noted and
// acted on once the instance ends; one that was ignored already stays
// ignored. On POSIX, SIGPIPE is ignored meanwhile.
#pragma once

namespace korvane {

class DeferredSignals {
public:
    DeferredSignals();
    // Gives the interruptions back their usual effect; if one came
    // meanwhile, says so and ends the process as it would have ended
    // without the deferral.
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
};

}  // namespace korvane
