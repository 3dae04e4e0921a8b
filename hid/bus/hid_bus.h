// The HID layer: the few operations on HID interfaces that the commands use.
// A platform backend (the kernel's hidraw nodes, or the emulated bus) sits
// behind it; the commands never see which one. A bus serves many callers at
// once, one device each (--all): each call gives back its own failure, and a
// bus guards only what its callers share, never a call on a device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/bus/hid_error.h"
#include "hid/bus/hid_types.h"

namespace korvane {

using HidHandle = int;
inline constexpr HidHandle kNoDevice = -1;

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

    // The set of present interfaces, as a scan finds it that began after
    // the call or a moment before: one scan may serve several runs that
    // look at about the same time, never one run's two looks in a row.
    virtual HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() = 0;
    virtual HidResult<HidHandle> Open(const std::string& path) = 0;
    virtual void Close(HidHandle handle) = 0;

    // The capabilities of the interface's top-level collection.
    virtual HidResult<HidCollectionCaps> GetPreparsedData(HidHandle handle) = 0;
    // The raw report descriptor of the interface's device, where the
    // platform hands it out (Linux does; Windows keeps it to its driver).
    virtual std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle /*handle*/) { return std::nullopt; }
    virtual HidStatus GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) = 0;
    virtual HidStatus GetManufacturerString(HidHandle handle, std::string& text) = 0;
    virtual HidStatus GetProductString(HidHandle handle, std::string& text) = 0;

    // Byte 0 of the buffer is the report ID, for both directions.
    virtual HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) = 0;
    // Reads the report into the buffer. A buffer longer than the report is
    // filled as far as the report goes; an answer that ends before the
    // report does (AnswerIsShort) is a failed read of kind Short, whatever
    // bytes it brought.
    virtual HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) = 0;

    // The device nodes an open failed on for lack of permission, each once.
    virtual std::vector<std::string> PermissionDenied() const = 0;

    // Keeps other korvanes off the devices this bus may drive, for as long
    // as the bus lives; a run that drives a device claims it first. False,
    // with the reason in error, when another holds one of them.
    virtual bool ClaimDevices(std::string& error) = 0;
};

}  // namespace korvane
