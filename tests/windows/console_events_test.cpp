// What keeps a flash write whole on Windows: the console's control events
// are noted during the write and acted on once it ends. The tests call the
// handler's part as the system's handler thread would.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/deferred_signals.h"
#include "platform/windows/console_events.h"

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// How Windows ends a process on Ctrl-C.
const int kCtrlCExit = static_cast<int>(STATUS_CONTROL_C_EXIT);

TEST(DeferredConsoleEvents, AnEventWaitsForTheEndOfTheWriteAndThenEndsTheProcess) {
    struct Case {
        DWORD event;
        ConsoleEventAnswer answer;
        const char* name;
    };
    const Case cases[] = {
        {CTRL_C_EVENT, ConsoleEventAnswer::Resume, "Ctrl-C"},
        {CTRL_BREAK_EVENT, ConsoleEventAnswer::Resume, "Ctrl-Break"},
        {CTRL_CLOSE_EVENT, ConsoleEventAnswer::Hold, "the closed console"},
        {CTRL_SHUTDOWN_EVENT, ConsoleEventAnswer::Hold, "the shutdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                {
                    const DeferredSignals deferred;
                    if (DeferConsoleEvent(c.event) != c.answer) std::_Exit(3);
                    DeferConsoleEvent(c.event);  // said once only
                    // Still alive: the write would go on here.
                    std::fputs("still writing\n", stderr);
                    std::fflush(stderr);
                }
                std::_Exit(0);  // not reached: the noted event ends the process
            },
            ::testing::ExitedWithCode(kCtrlCExit),
            AllOf(HasSubstr("korvane: signal received: finishing the update first"), HasSubstr("still writing"),
                  HasSubstr(std::string("korvane: the update has finished; stopping now for ") + c.name),
                  Not(HasSubstr("half-written\r\nkorvane: signal received"))));
    }
}

TEST(DeferredConsoleEvents, WithoutAnEventTheWriteEndsNormally) {
    EXPECT_EXIT(
        {
            { const DeferredSignals deferred; }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
