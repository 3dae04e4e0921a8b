/*
 * Sleeps through signals: nanosleep writes the time still left back into rest, and the loop sleeps
 * that.
 */
#include "platform/sleep.h"

#include <cerrno>
#include <ctime>

namespace korvane {

void SleepMilliseconds(uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second.
    timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace korvane
