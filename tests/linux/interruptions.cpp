// On POSIX the user interrupts a run with SIGINT (Ctrl-C), SIGTERM (kill)
// or SIGHUP (the terminal closing); korvane ends by the same signal.
#include "platform/interruptions.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace korvane::testing {

std::vector<Interruption> Interruptions() {
    struct Signal {
        int number;
        const char* name;
    };
    const Signal signals[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}};
    std::vector<Interruption> all;
    for (const Signal& s : signals) {
        all.push_back({s.name, [s] { raise(s.number); }, ::testing::KilledBySignal(s.number)});
    }
    return all;
}

}  // namespace korvane::testing
