/*
 * Implements waiting either by blocking in nanosleep, resumed with the remaining time after a
 * signal, or by just noting the duration.
 */
#include "hid/clock.h"

#include <cerrno>
#include <ctime>
#include <numeric>

namespace korvane {

void SystemClock::Sleep(uint32_t milliseconds) {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal must not cut a protocol wait short.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void VirtualClock::Sleep(uint32_t milliseconds) { m_waits.push_back(milliseconds); }

uint64_t VirtualClock::TotalMilliseconds() const {
    // The 64-bit start value makes the whole sum 64-bit.
    return std::accumulate(m_waits.begin(), m_waits.end(), uint64_t{0});
}

}  // namespace korvane
