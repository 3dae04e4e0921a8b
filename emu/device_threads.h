// How the hosts on the kernel's buses answer their devices: each device on
// a thread of its own, as each real device has its own firmware, so that a
// device that waits (leaving the bus, say, while the kernel finishes the
// requests under way to the others) holds up no other.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace korvane::emu {

// Runs a thread for each of count devices. Each waits on its device's file,
// fileOf(device) (asked anew each time: a device may change it), and calls
// answer(device, error) whenever the file becomes readable, until stopFd
// becomes readable. A device whose answer fails (its file broke) ends every
// thread; false then, with its error.
bool AnswerOnThreads(size_t count, int stopFd, const std::function<int(size_t)>& fileOf,
                     const std::function<bool(size_t, std::string&)>& answer, std::string& error);

}  // namespace korvane::emu
