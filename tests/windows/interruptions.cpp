// On Windows the user interrupts a run with the console's control events.
// The tests call the handler's part as the system's handler thread would,
// and check its answer: the write goes on after Ctrl-C and Ctrl-Break; the
// handler of a closing console or an ending session must not return. A run
// ended for any of them ends as Windows ends a process on Ctrl-C.
#include "platform/interruptions.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/windows/console_events.h"

namespace korvane::testing {

std::vector<Interruption> Interruptions() {
    struct Event {
        DWORD event;
        ConsoleEventAnswer answer;
        const char* name;
    };
    const Event events[] = {
        {CTRL_C_EVENT, ConsoleEventAnswer::Resume, "Ctrl-C"},
        {CTRL_BREAK_EVENT, ConsoleEventAnswer::Resume, "Ctrl-Break"},
        {CTRL_CLOSE_EVENT, ConsoleEventAnswer::Hold, "the closed console"},
        {CTRL_SHUTDOWN_EVENT, ConsoleEventAnswer::Hold, "the shutdown"},
    };
    std::vector<Interruption> all;
    for (const Event& e : events) {
        all.push_back({e.name,
                       [e] {
                           if (DeferConsoleEvent(e.event) != e.answer) std::_Exit(3);
                       },
                       ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT))});
    }
    return all;
}

}  // namespace korvane::testing
