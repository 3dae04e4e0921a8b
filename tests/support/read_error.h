// The read-failure text of an emulated device's fault, with the code this
// platform's own calls give for the errno value the fault names (an errno
// value on Linux, a Windows error code there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/system_texts.h"
#include "hid/bus/platform_failure.h"

namespace korvane::testing {

inline uint32_t PlatformCode(int errnoValue) { return PlatformFailure(errnoValue).code; }

inline std::string ReadErrorText(int errnoValue, int reportId, int size) {
    const uint32_t code = PlatformCode(errnoValue);
    char text[128];
    std::snprintf(text, sizeof text, system_text::kReadErrorFormat, code, static_cast<int>(code), reportId, size);
    return text;
}

}  // namespace korvane::testing
