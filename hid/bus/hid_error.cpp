/*
 * Turns errno values into failures with a kind that callers can act on. HidErrorOfErrno builds on
 * the plain mapping, and UnansweredIfSlow can then correct the kind by the time the request took.
 */
#include "hid/bus/hid_error.h"

#include <algorithm>
#include <cerrno>

namespace korvane {

bool AnswerIsShort(size_t brought, size_t asked, uint16_t holds) {
    // The smaller of the two lengths counts, so asking for 8 bytes of a 20-byte report is
    // satisfied by 8.
    return brought < (holds == 0 ? asked : std::min<size_t>(asked, holds));
}

const char* HidErrorKindText(HidErrorKind kind) {
    switch (kind) {
        case HidErrorKind::None: return "no error";
        case HidErrorKind::NotFound: return "not found";
        case HidErrorKind::Permission: return "permission denied";
        case HidErrorKind::Gone: return "the device is gone";
        case HidErrorKind::Short: return "the answer was short";
        case HidErrorKind::Unanswered: return "the device did not answer";
        case HidErrorKind::Io: break;
    }
    return "I/O error";
}

HidErrorKind HidErrorKindOfErrno(int error) {
    // Tested ahead of the switch because both constants are 110 on Linux, and equal case labels
    // would not compile.
    if (error == kUnansweredErrno || error == ETIMEDOUT) return HidErrorKind::Unanswered;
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
    // Code 0 maps to None, which HidStatus would read as a call that was done, so it becomes Io.
    return {static_cast<uint32_t>(error), kind == HidErrorKind::None ? HidErrorKind::Io : kind, std::move(detail)};
}

HidError UnansweredIfSlow(HidError failure, std::chrono::steady_clock::duration took) {
    // A device that refuses fails at once; only the transport's own wait
    // takes this long.
    if (failure.kind != HidErrorKind::None && took >= kTransportTimeout * 4 / 5)
        failure.kind = HidErrorKind::Unanswered;
    return failure;
}

}  // namespace korvane
