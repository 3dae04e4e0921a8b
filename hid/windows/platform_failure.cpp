#include "hid/bus/platform_failure.h"

#include <windows.h>

#include <cerrno>

namespace korvane {

namespace {

// The code Windows' HID and file calls leave for what the errno value
// names. A short answer has none (Windows fills the whole report or fails)
// and keeps the code the emulated buses give it everywhere.
uint32_t WindowsCodeOf(int error) {
    if (error == kShortAnswerErrno) return kShortAnswerErrno;
    if (error == kUnansweredErrno || error == ETIMEDOUT) return ERROR_SEM_TIMEOUT;
    switch (error) {
        case ENOENT:
        case ENXIO: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case ENODEV:
        case EBADF: return ERROR_DEVICE_NOT_CONNECTED;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

HidError PlatformFailure(int error, std::string detail) {
    HidError failure = HidErrorOfErrno(error, std::move(detail));
    failure.code = WindowsCodeOf(error);
    return failure;
}

}  // namespace korvane
