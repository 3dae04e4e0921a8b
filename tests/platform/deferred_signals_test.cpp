// What keeps a flash write whole on every platform: an interruption during
// the write is held, not acted on; the run reads it as a value once it has
// reported, and then ends as the interruption would have ended it; without
// one, nothing happens. Each platform's interruptions:
// tests/platform/interruptions.h.
#include "platform/deferred_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/interruptions.h"

namespace korvane {
namespace {

// The first interruption is the one held; the run goes on, says nothing of
// it behind the front end's back, and ends for it only when it asks to.
TEST(DeferredSignals, AnInterruptionIsHeldUntilTheRunEndsForIt) {
    for (const testing::Interruption& interruption : testing::Interruptions()) {
        SCOPED_TRACE(interruption.name);
        EXPECT_EXIT(
            {
                std::optional<int> held;
                {
                    const DeferredSignals deferred;
                    interruption.deliver();
                    interruption.deliver();
                    held = HeldInterruption();
                }
                // Still alive, with the interruption still held: the run
                // reports here.
                if (!held || HeldInterruption() != held) std::_Exit(3);
                std::fprintf(stderr, "reported; stopping for %s\n", InterruptionName(*held).c_str());
                std::fflush(stderr);
                EndForInterruption(*held);
            },
            interruption.endsRun, ::testing::HasSubstr("reported; stopping for " + interruption.name));
    }
}

TEST(DeferredSignals, WithoutAnInterruptionTheRunGoesOnQuietly) {
    EXPECT_EXIT(
        {
            { const DeferredSignals deferred; }
            std::_Exit(HeldInterruption() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
