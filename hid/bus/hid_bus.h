// The HID layer: the few operations on HID interfaces that the commands use.
// A platform backend (the kernel's hidraw nodes, or the emulated bus) sits
// behind it; the commands never see which one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/bus/hid_types.h"

namespace korvane {

using HidHandle = int;
inline constexpr HidHandle kNoDevice = -1;

// What the last failure was, whatever code the platform gave it.
enum class HidErrorKind { None, NotFound, Permission, Gone, Io, Short };

// The error code of a feature report read that returned fewer bytes than
// the report holds: the kernel reports no error of its own for it, and its feature
// requests never fail with this one. Linux's ENODATA ("No data available"),
// fixed here so that the emulated buses give it alike on every platform.
inline constexpr int kShortAnswerErrno = 61;

// Whether a feature report read that brought `brought` of the `asked` bytes
// is short: it brought fewer bytes than the report holds. `holds`: the
// report's length as the device's descriptor declares it, 0 where that is
// not known (then the answer must fill what was asked).
bool AnswerIsShort(size_t brought, size_t asked, uint16_t holds);

// A few words for our own texts ("permission denied"); the system's own
// texts keep printing the raw code.
const char* HidErrorKindText(HidErrorKind kind);

// The kind of an errno value, as the hidraw and emulated buses report them.
HidErrorKind HidErrorKindOfErrno(int error);

// The set of HID interfaces present when it was taken, addressed by index.
class HidInterfaceList {
public:
    virtual ~HidInterfaceList() = default;
    // The interface's path, or nothing when no interface has this index or
    // its path cannot be read. Indices may have gaps.
    virtual std::optional<std::string> InterfacePath(int index) const = 0;
    // One past the highest index that may hold an interface.
    virtual int IndexLimit() const = 0;
    // The name of the interface's device that stays when the device
    // enumerates again (after its restart into the bootloader and back):
    // its serial, or its place on the bus. Nothing where the platform gives
    // none; `korvane list` shows it and --device takes it.
    virtual std::optional<std::string> InterfaceName(int /*index*/) const { return std::nullopt; }
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // Nothing when the set of present interfaces cannot be obtained.
    virtual std::unique_ptr<HidInterfaceList> PresentInterfaces() = 0;
    // kNoDevice on failure.
    virtual HidHandle Open(const std::string& path) = 0;
    virtual void Close(HidHandle handle) = 0;

    // The capabilities of the interface's top-level collection.
    virtual std::optional<HidCollectionCaps> GetPreparsedData(HidHandle handle) = 0;
    // The raw report descriptor of the interface's device, where the
    // platform hands it out (Linux does; Windows keeps it to its driver).
    virtual std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle /*handle*/) { return std::nullopt; }
    virtual bool GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) = 0;
    virtual bool GetManufacturerString(HidHandle handle, std::string& text) = 0;
    virtual bool GetProductString(HidHandle handle, std::string& text) = 0;

    // Byte 0 of the buffer is the report ID, for both directions.
    virtual bool SetFeature(HidHandle handle, std::span<const uint8_t> report) = 0;
    // Reads the report into the buffer. A buffer longer than the report is
    // filled as far as the report goes; an answer that ends before the
    // report does (AnswerIsShort) is a failed read of kind Short, whatever
    // bytes it brought.
    virtual bool GetFeature(HidHandle handle, std::span<uint8_t> report) = 0;

    // The error code of the last failed operation, as the platform gives it
    // (an errno value on Linux, a GetLastError() code on Windows), and its kind.
    virtual uint32_t GetLastError() const = 0;
    virtual HidErrorKind LastErrorKind() const = 0;
    // The last failure in words, where the bus knows more than its code
    // says (why a report descriptor was refused, and where); else empty.
    virtual std::string LastErrorDetail() const { return {}; }

    // The device nodes an open failed on for lack of permission, each once.
    virtual std::vector<std::string> PermissionDenied() const = 0;

    // Keeps other korvanes off the devices this bus may drive, for as long
    // as the bus lives; a run that drives a device claims it first. False,
    // with the reason in error, when another holds one of them.
    virtual bool ClaimDevices(std::string& error) = 0;
};

}  // namespace korvane
