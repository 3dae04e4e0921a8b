// What a call on the HID bus left when it failed. The failure belongs to
// the call that made it, never to the bus: calls on several devices run
// at once, each learning only of its own failure (as hidapi keeps the last
// error on each device's handle, not on the library).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace korvane {

// What a failure was, whatever code the platform gave it. None only for a
// call that was done. Unanswered: the device left the request unanswered
// until the transport gave up on it, as a hung firmware does.
enum class HidErrorKind { None, NotFound, Permission, Gone, Io, Short, Unanswered };

// The error code of a feature report read that returned fewer bytes than
// the report holds: the kernel reports no error of its own for it, and its feature
// requests never fail with this one. Linux's ENODATA ("No data available"),
// fixed here so that the emulated buses give it alike on every platform.
inline constexpr int kShortAnswerErrno = 61;

// The errno value of a feature request the emulated buses' device left
// unanswered: Linux's ETIMEDOUT, which usbhid gives then, fixed here for
// every platform (PlatformFailure gives Windows' own code for it there).
inline constexpr int kUnansweredErrno = 110;

// Whether a feature report read that brought `brought` of the `asked` bytes
// is short: it brought fewer bytes than the report holds. `holds`: the
// report's length as the device's descriptor declares it, 0 where that is
// not known (then the answer must fill what was asked).
bool AnswerIsShort(size_t brought, size_t asked, uint16_t holds);

// How long usbhid and uhid give a device to answer a feature request before
// they fail it (with ETIMEDOUT and EIO).
inline constexpr std::chrono::milliseconds kTransportTimeout{5000};

// A few words for our own texts ("permission denied"); the system's own
// texts keep printing the raw code.
const char* HidErrorKindText(HidErrorKind kind);

// The kind of an errno value, as the hidraw and emulated buses report them.
HidErrorKind HidErrorKindOfErrno(int error);

struct HidError {
    // As the platform gives it: an errno value on Linux, on Windows the
    // GetLastError() code the system left on the calling thread.
    uint32_t code = 0;
    HidErrorKind kind = HidErrorKind::None;
    // Where the bus knows more than its code says (why a report descriptor
    // was refused, and where), that in words; else empty.
    std::string detail;
};

// The failure of a call on Linux's buses: the errno value and its kind. A
// failure that left no code (0) is still a failure, of an I/O error.
HidError HidErrorOfErrno(int error, std::string detail = {});

// The failure of a feature request that took `took`: one that failed only
// after most of the transport's timeout was left unanswered, whatever code
// the platform gave it (uhid's EIO, the system's own on Windows), which it
// keeps.
HidError UnansweredIfSlow(HidError failure, std::chrono::steady_clock::duration took);

// Whether a call was done; when it was not, the failure it left.
class [[nodiscard]] HidStatus {
public:
    HidStatus() = default;
    // A failure is a status: `return HidErrorOfErrno(EIO);`.
    HidStatus(HidError failure) : m_error(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return m_error.kind == HidErrorKind::None; }
    // The failure; a code 0 of kind None when the call was done.
    const HidError& Error() const { return m_error; }

private:
    HidError m_error;
};

// What a call gives, or the failure it left instead.
template <typename T>
class [[nodiscard]] HidResult {
public:
    HidResult(T value) : m_value(std::move(value)) {}             // NOLINT(google-explicit-constructor)
    HidResult(HidError failure) : m_error(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
    HidResult(HidStatus failed) : m_error(failed.Error()) {}      // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return m_value.has_value(); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    T&& operator*() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    T ValueOr(T otherwise) const& { return m_value.value_or(std::move(otherwise)); }
    // The value, or nothing when the call failed.
    std::optional<T> Value() && { return std::move(m_value); }
    const HidError& Error() const { return m_error; }
    HidStatus Status() const { return m_value ? HidStatus() : HidStatus(m_error); }

private:
    std::optional<T> m_value;
    HidError m_error;
};

}  // namespace korvane
