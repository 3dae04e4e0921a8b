// Keeps SIGINT, SIGTERM and SIGHUP from cutting a flash write short: while
// an instance lives they are noted, and acted on once it ends; one that was
// ignored already stays ignored. SIGPIPE is ignored meanwhile.
#pragma once

namespace korvane {

class DeferredSignals {
public:
    DeferredSignals();
    // Restores the signals' actions; if one came meanwhile, says so and
    // ends the process by it, as it would have without the deferral.
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
};

}  // namespace korvane
