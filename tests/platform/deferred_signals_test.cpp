// What keeps a flash write whole on every platform: an interruption during
// the write is said at once, acted on once the write ends, and ends the
// run as it would have ended it; without one, nothing happens. Each
// platform's interruptions: tests/platform/interruptions.h.
#include "platform/deferred_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/interruptions.h"

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::Truly;

// Each text, in this order. (Windows' GoogleTest has no regular
// expressions that span lines.)
::testing::Matcher<const std::string&> SaysInTurn(std::vector<std::string> texts) {
    return Truly([texts](const std::string& said) {
        size_t at = 0;
        for (const std::string& text : texts) {
            at = said.find(text, at);
            if (at == std::string::npos) return false;
            at += text.size();
        }
        return true;
    });
}

::testing::Matcher<const std::string&> SaysOnce(std::string text) {
    return Truly([text](const std::string& said) {
        const size_t first = said.find(text);
        return first != std::string::npos && said.find(text, first + 1) == std::string::npos;
    });
}

TEST(DeferredSignals, AnInterruptionWaitsForTheEndOfTheWriteAndThenEndsTheRun) {
    for (const testing::Interruption& interruption : testing::Interruptions()) {
        SCOPED_TRACE(interruption.name);
        EXPECT_EXIT(
            {
                {
                    const DeferredSignals deferred;
                    interruption.deliver();
                    interruption.deliver();  // said once only
                    // Still alive: the write would go on here.
                    std::fputs("still writing\n", stderr);
                    std::fflush(stderr);
                }
                std::_Exit(0);  // not reached: the noted interruption ends the run
            },
            interruption.endsRun,
            AllOf(SaysInTurn({"korvane: signal received: finishing the update first, so that the device is not "
                              "left half-written",
                              "still writing", "korvane: the update has finished; stopping now for " +
                                                   interruption.name}),
                  SaysOnce("signal received")));
    }
}

TEST(DeferredSignals, WithoutAnInterruptionTheRunGoesOnQuietly) {
    EXPECT_EXIT(
        {
            { const DeferredSignals deferred; }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
