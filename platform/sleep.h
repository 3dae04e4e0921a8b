// A plain sleep of the calling thread, whole: an interruption does not cut a
// protocol wait short.
#pragma once

#include <cstdint>

namespace korvane {

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace korvane
