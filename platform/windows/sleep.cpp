/*
 * Blocks the calling thread; 0xFFFFFFFF is Windows' INFINITE and never returns.
 */
#include "platform/sleep.h"

#include <windows.h>

namespace korvane {

void SleepMilliseconds(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace korvane
