#include "hid/windows/windows_hid_bus.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// MinGW's HID headers have no C linkage guards of their own; hidsdi.h
// brings hidpi.h after what it needs.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "hid/bus/system_hid_bus.h"
#include "hid/discovery/digitizer.h"
#include "hid/windows/windows_preparsed_caps.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// Bounds on what the system hands back, so that a misbehaving enumeration
// can neither loop for ever nor ask for an absurd buffer.
constexpr DWORD kMaxInterfaces = 1024;
constexpr DWORD kMaxDetailBytes = 64 * 1024;
// The string calls take a 512-byte buffer: 256 wide characters.
constexpr ULONG kStringBufferBytes = 512;

class WindowsInterfaceList final : public HidInterfaceList {
public:
    explicit WindowsInterfaceList(std::shared_ptr<const std::vector<EnumeratedInterface>> interfaces)
        : m_interfaces(std::move(interfaces)) {}
    std::optional<std::string> InterfacePath(int index) const override {
        if (index < 0 || static_cast<size_t>(index) >= m_interfaces->size()) return std::nullopt;
        return (*m_interfaces)[static_cast<size_t>(index)].path;
    }
    int IndexLimit() const override { return static_cast<int>(m_interfaces->size()); }
    std::optional<std::string> InterfaceName(int index) const override {
        if (index < 0 || static_cast<size_t>(index) >= m_interfaces->size()) return std::nullopt;
        return (*m_interfaces)[static_cast<size_t>(index)].name;
    }

private:
    // One scan's, which other runs' lists may share.
    std::shared_ptr<const std::vector<EnumeratedInterface>> m_interfaces;
};

// The instance ID of the device that the collection's device node hangs
// from (the USB device or the I2C client), which stays when the collection
// enumerates again, and which the collections of one device share;
// nothing where the system does not tell it (Wine does not).
std::optional<std::string> ParentInstanceId(DEVINST collection) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, collection, 0) != CR_SUCCESS) return std::nullopt;
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDA(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return std::nullopt;
    const std::string text(id, strnlen(id, MAX_DEVICE_ID_LEN));
    if (text.empty()) return std::nullopt;
    return text;
}

// The interface's path as the platform gives it, nothing when its detail
// cannot be read; and its device's name.
EnumeratedInterface ReadInterface(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr);
    if (needed <= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || needed > kMaxDetailBytes) return {};
    // DWORDs, so that the record is aligned as its size field needs.
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA node{};
    node.cbSize = sizeof node;
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, &node)) return {};
    const size_t room = buffer.size() * sizeof(DWORD) - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    return {std::string(detail->DevicePath, strnlen(detail->DevicePath, room)), ParentInstanceId(node.DevInst)};
}

// The present interfaces in the system's order, a gap where one could not
// be read; or the failure that left none.
WindowsEnumeration EnumerateInterfaces() {
    WindowsEnumeration found;
    std::vector<EnumeratedInterface>& interfaces = found.interfaces;
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    const HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        found.failure = LastWindowsError();
        return found;
    }
    for (DWORD index = 0; index < kMaxInterfaces; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data)) {
            if (::GetLastError() == ERROR_NO_MORE_ITEMS) break;
            interfaces.emplace_back();  // a gap
            continue;
        }
        interfaces.push_back(ReadInterface(set, data));
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace

std::unique_ptr<HidBus> OpenSystemHidBus() { return std::make_unique<WindowsHidBus>(); }

std::string PermissionRemedy() {
    return "close the program that holds the digitizer open, or run korvane as an administrator";
}

HidErrorKind HidErrorKindOfWindowsError(uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_NO_MORE_ITEMS: return HidErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return HidErrorKind::Permission;
        case ERROR_INVALID_HANDLE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED: return HidErrorKind::Gone;
        case ERROR_SEM_TIMEOUT:
        case ERROR_TIMEOUT: return HidErrorKind::Unanswered;
        default: return HidErrorKind::Io;
    }
}

HidError HidErrorOfWindowsError(uint32_t error) { return {error, HidErrorKindOfWindowsError(error), {}}; }

HidError LastWindowsError() { return HidErrorOfWindowsError(::GetLastError()); }

WindowsHidBus::WindowsHidBus() : m_scans(kScanServesFor) {}

WindowsHidBus::~WindowsHidBus() {
    for (const auto& [id, handle] : m_open) CloseHandle(handle);
}

WindowsHidBus::OsHandle WindowsHidBus::Find(HidHandle handle) const {
    // Only the run that opened a handle closes it; the lock guards the
    // table, never a call on the device.
    const std::shared_lock<std::shared_mutex> held(m_openLock);
    const auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : it->second;
}

std::vector<std::string> WindowsHidBus::PermissionDenied() const {
    const std::lock_guard<std::mutex> held(m_claimsLock);
    return m_denied;
}

HidResult<std::unique_ptr<HidInterfaceList>> WindowsHidBus::PresentInterfaces() {
    const std::shared_ptr<const WindowsEnumeration> found = m_scans.Fresh(EnumerateInterfaces);
    if (found->failure) return *found->failure;
    // The list keeps the enumeration it reads alive, however many share it.
    return std::unique_ptr<HidInterfaceList>(std::make_unique<WindowsInterfaceList>(
        std::shared_ptr<const std::vector<EnumeratedInterface>>(found, &found->interfaces)));
}

bool WindowsHidBus::Claim(const std::string& path, std::string& error) {
    const std::lock_guard<std::mutex> held(m_claimsLock);
    if (m_claims.count(path)) return true;
    std::unique_ptr<InstanceLock> lock = InstanceLock::OnDevice(path, error);
    if (!lock) return false;
    m_claims[path] = std::move(lock);
    return true;
}

bool WindowsHidBus::ClaimDevices(std::string& error) {
    m_claiming = true;
    const HidResult<std::unique_ptr<HidInterfaceList>> listed = PresentInterfaces();
    // Nothing to claim: discovery says what is missing.
    if (!listed) return true;
    const HidInterfaceList& interfaces = **listed;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        if (path && HasDeviceMarker(*path) && !Claim(*path, error)) return false;
    }
    return true;
}

HidResult<HidHandle> WindowsHidBus::Open(const std::string& path) {
    // An interface that appeared since the claim (a device that restarted)
    // is claimed before it is driven.
    std::string busy;
    if (m_claiming && HasDeviceMarker(path) && !Claim(path, busy)) return HidErrorOfWindowsError(ERROR_BUSY);
    // No read or write access: feature reports need none, and the system
    // lets any user open a HID collection so, even one it holds itself.
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        HidError failure = LastWindowsError();
        if (failure.kind == HidErrorKind::Permission) {
            const std::lock_guard<std::mutex> held(m_claimsLock);
            if (std::find(m_denied.begin(), m_denied.end(), path) == m_denied.end()) m_denied.push_back(path);
        }
        return failure;
    }
    const std::unique_lock<std::shared_mutex> held(m_openLock);
    const HidHandle id = m_nextHandle++;
    m_open[id] = handle;
    return id;
}

void WindowsHidBus::Close(HidHandle handle) {
    OsHandle closed = nullptr;
    {
        const std::unique_lock<std::shared_mutex> held(m_openLock);
        const auto it = m_open.find(handle);
        if (it == m_open.end()) return;
        closed = it->second;
        m_open.erase(it);
    }
    CloseHandle(closed);
}

HidResult<HidCollectionCaps> WindowsHidBus::GetPreparsedData(HidHandle handle) {
    const OsHandle device = Find(handle);
    if (!device) return HidErrorOfWindowsError(ERROR_INVALID_HANDLE);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device, &preparsed)) return LastWindowsError();
    std::optional<HidCollectionCaps> result = ReadPreparsedCaps(preparsed);
    HidD_FreePreparsedData(preparsed);
    if (!result) return HidErrorOfWindowsError(ERROR_INVALID_DATA);
    return *std::move(result);
}

HidStatus WindowsHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    const OsHandle device = Find(handle);
    if (!device) return HidErrorOfWindowsError(ERROR_INVALID_HANDLE);
    ::HIDD_ATTRIBUTES platform{};
    platform.Size = sizeof platform;
    if (!HidD_GetAttributes(device, &platform)) return LastWindowsError();
    attributes.VendorID = platform.VendorID;
    attributes.ProductID = platform.ProductID;
    attributes.VersionNumber = platform.VersionNumber;
    return {};
}

HidStatus WindowsHidBus::GetString(HidHandle handle, bool manufacturer, std::string& text) {
    const OsHandle device = Find(handle);
    if (!device) return HidErrorOfWindowsError(ERROR_INVALID_HANDLE);
    wchar_t buffer[kStringBufferBytes / sizeof(wchar_t)] = {};
    const BOOLEAN read = manufacturer ? HidD_GetManufacturerString(device, buffer, kStringBufferBytes)
                                      : HidD_GetProductString(device, buffer, kStringBufferBytes);
    if (!read) return LastWindowsError();
    // A device may fill the whole buffer without a terminator.
    buffer[std::size(buffer) - 1] = L'\0';
    // UTF-8, as the strings read on Linux are.
    text = windows::Utf8(buffer);
    return {};
}

HidStatus WindowsHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    return GetString(handle, true, text);
}

HidStatus WindowsHidBus::GetProductString(HidHandle handle, std::string& text) {
    return GetString(handle, false, text);
}

HidStatus WindowsHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    const OsHandle device = Find(handle);
    if (!device) return HidErrorOfWindowsError(ERROR_INVALID_HANDLE);
    if (report.empty()) return HidErrorOfWindowsError(ERROR_INVALID_PARAMETER);
    std::vector<uint8_t> buffer(report.begin(), report.end());
    // A request the device leaves unanswered fails after the transport's
    // wait, with whatever code the stack below gives: the time tells it.
    const auto start = std::chrono::steady_clock::now();
    if (!HidD_SetFeature(device, buffer.data(), static_cast<ULONG>(buffer.size()))) {
        const HidError failure = LastWindowsError();
        return UnansweredIfSlow(failure, std::chrono::steady_clock::now() - start);
    }
    return {};
}

HidStatus WindowsHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    const OsHandle device = Find(handle);
    if (!device) return HidErrorOfWindowsError(ERROR_INVALID_HANDLE);
    if (report.empty()) return HidErrorOfWindowsError(ERROR_INVALID_PARAMETER);
    const auto start = std::chrono::steady_clock::now();
    if (!HidD_GetFeature(device, report.data(), static_cast<ULONG>(report.size()))) {
        const HidError failure = LastWindowsError();
        return UnansweredIfSlow(failure, std::chrono::steady_clock::now() - start);
    }
    return {};
}

}  // namespace korvane
