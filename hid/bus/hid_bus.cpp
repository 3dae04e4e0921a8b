/*
 * Sorts errno values into kinds, gives each kind a text, and tells a short answer from a full one.
 */
#include "hid/bus/hid_bus.h"

#include <algorithm>
#include <cerrno>

namespace korvane {

bool AnswerIsShort(size_t brought, size_t asked, uint16_t holds) {
    // A buffer longer than the report is no fault: with 64 asked and 20 held, 20 bytes suffice and
    // 19 are short. With holds at 0, those 20 would be short of 64.
    return brought < (holds == 0 ? asked : std::min<size_t>(asked, holds));
}

const char* HidErrorKindText(HidErrorKind kind) {
    switch (kind) {
        case HidErrorKind::None: return "no error";
        case HidErrorKind::NotFound: return "not found";
        case HidErrorKind::Permission: return "permission denied";
        case HidErrorKind::Gone: return "the device is gone";
        case HidErrorKind::Short: return "the answer was short";
        // Leaves the switch for the shared fallback text.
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

}  // namespace korvane
