#include "hid/bus/hid_error.h"

#include <cerrno>

namespace korvane {

const char* HidErrorKindText(HidErrorKind kind) {
    switch (kind) {
        case HidErrorKind::None: return "no error";
        case HidErrorKind::NotFound: return "not found";
        case HidErrorKind::Permission: return "permission denied";
        case HidErrorKind::Gone: return "the device is gone";
        case HidErrorKind::Short: return "the answer was short";
        case HidErrorKind::Io: break;
    }
    return "I/O error";
}

HidErrorKind HidErrorKindOfErrno(int error) {
    switch (error) {
        case 0: return HidErrorKind::None;
        case ENOENT:
        case ENXIO: return HidErrorKind::NotFound;
        case EACCES:
        case EPERM: return HidErrorKind::Permission;
        case ENODEV:
        case EBADF: return HidErrorKind::Gone;
        case kShortAnswerErrno: return HidErrorKind::Short;
        default: return HidErrorKind::Io;
    }
}

HidError HidErrorOfErrno(int error, std::string detail) {
    const HidErrorKind kind = HidErrorKindOfErrno(error);
    return {static_cast<uint32_t>(error), kind == HidErrorKind::None ? HidErrorKind::Io : kind, std::move(detail)};
}

}  // namespace korvane
