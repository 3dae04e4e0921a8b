/*
 * Passes waits to the platform's sleep, or lists them to be summed later.
 */
#include "core/clock.h"

#include <numeric>

#include "platform/sleep.h"

namespace korvane {

void SystemClock::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

void VirtualClock::Sleep(uint32_t milliseconds) { m_waits.push_back(milliseconds); }

uint64_t VirtualClock::TotalMilliseconds() const {
    // The 64-bit start value keeps the sum from wrapping at 32 bits.
    return std::accumulate(m_waits.begin(), m_waits.end(), uint64_t{0});
}

}  // namespace korvane
