// The interruptions a user can send a run on this platform, for the
// contract test of DeferredSignals: how a test delivers each one as the
// system would, the name korvane gives it, and how a process that korvane
// ends for it ends. Each platform lists its own: tests/linux/interruptions.cpp,
// tests/windows/interruptions.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane::testing {

struct Interruption {
    std::string name;                         // as "stopping now for NAME" gives it
    std::function<void()> deliver;            // to this process, as the system would
    std::function<bool(int status)> endsRun;  // the exit status of a run it ended
};

std::vector<Interruption> Interruptions();

}  // namespace korvane::testing
