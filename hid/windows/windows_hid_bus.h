// The HID layer on Windows: the HID class driver's interfaces, one per
// top-level collection, enumerated through SetupDi under the HID class
// GUID. The platform parses the report descriptors; the capabilities are
// its preparsed data as it gives them.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "hid/bus/hid_bus.h"
#include "hid/bus/shared_scan.h"
#include "platform/instance_lock.h"

namespace korvane {

// The interfaces as one enumeration found them: each one's path and the
// name of its device, either missing where the system would not say.
struct EnumeratedInterface {
    std::optional<std::string> path;
    std::optional<std::string> name;
};

// What one enumeration found, or the failure that left nothing.
struct WindowsEnumeration {
    std::optional<HidError> failure;
    std::vector<EnumeratedInterface> interfaces;
};

// Serves several runs at once, one device each, as HidrawBus does.
class WindowsHidBus final : public HidBus {
public:
    // As HidrawBus::kScanServesFor.
    static constexpr std::chrono::milliseconds kScanServesFor{200};

    WindowsHidBus();
    ~WindowsHidBus() override;
    WindowsHidBus(const WindowsHidBus&) = delete;
    WindowsHidBus& operator=(const WindowsHidBus&) = delete;

    HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override;
    HidResult<HidHandle> Open(const std::string& path) override;
    void Close(HidHandle handle) override;
    HidResult<HidCollectionCaps> GetPreparsedData(HidHandle handle) override;
    HidStatus GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) override;
    HidStatus GetManufacturerString(HidHandle handle, std::string& text) override;
    HidStatus GetProductString(HidHandle handle, std::string& text) override;
    HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) override;
    std::vector<std::string> PermissionDenied() const override;
    // Locks every interface whose path carries a device marker, and from
    // then on each such interface before it is opened.
    bool ClaimDevices(std::string& error) override;

private:
    using OsHandle = void*;  // a HANDLE, kept out of this header
    // The open interface's handle, or nullptr when it is not open.
    OsHandle Find(HidHandle handle) const;
    HidStatus GetString(HidHandle handle, bool manufacturer, std::string& text);
    bool Claim(const std::string& path, std::string& error);

    SharedScan<WindowsEnumeration> m_scans;
    bool m_claiming = false;  // set before the runs begin
    mutable std::mutex m_claimsLock;
    std::map<std::string, std::unique_ptr<InstanceLock>> m_claims;  // by interface path
    std::vector<std::string> m_denied;
    mutable std::shared_mutex m_openLock;
    std::map<HidHandle, OsHandle> m_open;
    HidHandle m_nextHandle = 1;
};

// The kind of a Windows error code. A failure that left no code (Wine's
// HidD_GetFeature does that) is an I/O error.
HidErrorKind HidErrorKindOfWindowsError(uint32_t error);

// The failure of a call with this Windows error code.
HidError HidErrorOfWindowsError(uint32_t error);
// The failure of the system call that just failed on this thread: its
// GetLastError(), read before anything else can change it.
HidError LastWindowsError();

}  // namespace korvane
