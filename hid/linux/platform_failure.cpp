#include "hid/bus/platform_failure.h"

namespace korvane {

// Linux's HID calls fail with errno values themselves.
HidError PlatformFailure(int error, std::string detail) { return HidErrorOfErrno(error, std::move(detail)); }

}  // namespace korvane
