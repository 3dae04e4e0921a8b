// The one shape of the protocol's bounded retries: up to a number of tries,
// a wait after each failed one, and after the last only where the step
// asks for it.
#pragma once

#include <cstdint>

#include "flash/flash_link.h"

namespace korvane {

enum class Attempt {
    Succeeded,
    Failed,             // the wait follows
    FailedWithoutWait,  // the next try follows at once
};

struct RetryPolicy {
    int tries;
    uint32_t waitMs;     // after a failed try
    bool waitAfterLast;  // whether the last failed try is waited after too
};

// Runs `attempt` until it succeeds, the tries are used or the device has
// left the bus in a run that ends there (FlashLink::RunEnds); true when it
// succeeded.
template <typename AttemptOnce>
bool Retry(FlashLink& link, const RetryPolicy& policy, AttemptOnce&& attempt) {
    for (int tried = 1; tried <= policy.tries; ++tried) {
        const Attempt outcome = attempt();
        if (outcome == Attempt::Succeeded) return true;
        if (link.RunEnds()) return false;
        const bool last = tried == policy.tries;
        if (outcome == Attempt::Failed && policy.waitMs > 0 && (!last || policy.waitAfterLast)) {
            link.Wait(policy.waitMs);
        }
    }
    return false;
}

}  // namespace korvane
