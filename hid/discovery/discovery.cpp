#include "hid/discovery/discovery.h"

#include <functional>

#include "core/control_ids.h"
#include "core/system_texts.h"
#include "hid/bus/system_hid_bus.h"
#include "hid/discovery/fw_version_file.h"
#include "hid/report/capability_report.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

// Candidates whose capabilities could not be read for a reason the bus can
// put in words (a refused report descriptor): "PATH: why", one each.
using Unreadable = std::vector<std::string>;

bool IsChosenCandidate(HidBus& bus, CDigitizer& digitizer, const std::string& path, Unreadable* unreadable) {
    digitizer.m_szDevicePath = path;
    if (!HasDeviceMarker(path)) return false;
    digitizer.m_hDevice = bus.Open(path).ValueOr(kNoDevice);
    std::optional<HidCollectionCaps> preparsed;
    if (digitizer.m_hDevice != kNoDevice) {
        HidResult<HidCollectionCaps> read = bus.GetPreparsedData(digitizer.m_hDevice);
        const std::string detail = read.Error().detail;
        if (unreadable && !detail.empty()) unreadable->push_back(PrintableText(path) + ": " + detail);
        preparsed = std::move(read).Value();
    }
    if (!preparsed) {
        CloseDevice(bus, digitizer);
        return false;
    }
    digitizer.m_Caps = preparsed->Caps;
    if (IsPenCollection(digitizer.m_Caps)) return true;
    CloseDevice(bus, digitizer);
    return false;
}

// An interface whose path discovery reads into the device record.
bool ReadsInterface(int index, const std::string& path, const std::optional<std::string>& name,
                    const DeviceSelector& selector) {
    return index < kDiscoveryIndexLimit && path.size() <= kMaxDevicePathLength && selector.Matches(index, path, name);
}

// The first candidate that passes is left open in digitizer.
bool FindPenInterface(HidBus& bus, const HidInterfaceList& interfaces, CDigitizer& digitizer,
                      const DeviceSelector& selector, Unreadable* unreadable = nullptr) {
    for (int index = 0; index < kDiscoveryIndexLimit; ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        if (!path || !ReadsInterface(index, *path, interfaces.InterfaceName(index), selector)) continue;
        if (IsChosenCandidate(bus, digitizer, *path, unreadable)) return true;
    }
    return false;
}

bool FindPenInterface(HidBus& bus, const std::function<void(const std::string&)>& show, CDigitizer& digitizer,
                      const DeviceSelector& selector, Unreadable& unreadable) {
    const HidResult<std::unique_ptr<HidInterfaceList>> interfaces = bus.PresentInterfaces();
    if (!interfaces) {
        show(system_text::kDeviceSetError);
        return false;
    }
    return FindPenInterface(bus, **interfaces, digitizer, selector, &unreadable);
}

}  // namespace

bool DigitizerPresent(HidBus& bus, const DeviceSelector& selector) {
    const HidResult<std::unique_ptr<HidInterfaceList>> interfaces = bus.PresentInterfaces();
    CDigitizer probe;
    const bool found = interfaces && FindPenInterface(bus, **interfaces, probe, selector);
    CloseDevice(bus, probe);
    return found;
}

bool AwaitDigitizer(HidBus& bus, Clock& clock, int tries, uint32_t pollMs, const DeviceSelector& selector) {
    // Waiting first gives a device that is still leaving the bus the time to
    // be gone; one that is slow to go (Wine takes it off its own bus a while
    // after the kernel) may still be seen once, so the digitizer is back
    // when two looks in a row find it.
    bool seen = false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        clock.Sleep(pollMs);
        const bool present = DigitizerPresent(bus, selector);
        if (present && seen) return true;
        seen = present;
    }
    return false;
}

std::string PermissionHint(const std::vector<std::string>& nodes) {
    std::string names;
    for (const std::string& node : nodes) names += (names.empty() ? "" : ", ") + node;
    return "no permission to open " + names + ": " + PermissionRemedy();
}

std::optional<std::string> NameOfInterface(HidBus& bus, const std::string& path) {
    const HidResult<std::unique_ptr<HidInterfaceList>> listed = bus.PresentInterfaces();
    if (!listed) return std::nullopt;
    const HidInterfaceList& interfaces = **listed;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        if (interfaces.InterfacePath(index) == path) return interfaces.InterfaceName(index);
    }
    return std::nullopt;
}

bool DiscoveryConsiders(int index, const std::string& path, const std::optional<std::string>& name,
                        const DeviceSelector& selector) {
    return ReadsInterface(index, path, name, selector) && HasDeviceMarker(path);
}

std::vector<std::string> UnknownDeviceReport(HidBus& bus, const DeviceSelector& selector) {
    const HidResult<std::unique_ptr<HidInterfaceList>> listed = bus.PresentInterfaces();
    if (selector.Any() || !listed) return {};
    const HidInterfaceList& interfaces = **listed;
    std::vector<std::string> present;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        if (!path) continue;
        const std::optional<std::string> name = interfaces.InterfaceName(index);
        if (selector.Matches(index, *path, name)) return {};
        present.push_back("  " + IndexText(index) + "  " + PrintableText(*path) +
                          (name && *name != *path ? "  name " + PrintableText(*name) : ""));
    }
    std::vector<std::string> report = {"--device: no HID interface has " + PrintableText(selector.Describe()) +
                                       (present.empty() ? "; none is present" : "; these are present:")};
    report.insert(report.end(), present.begin(), present.end());
    return report;
}

std::optional<DeviceDescription> RunDiscovery(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer,
                                              const DiscoveryTarget& target) {
    // A device left open by an earlier run is let go before re-enumerating,
    // so that no handle leaks when discovery runs twice in a row.
    CloseDevice(bus, digitizer);

    // A second run in a row repeats nothing the first one said.
    const auto shownBefore = [&](const std::string& text) {
        return target.shownOnce && !target.shownOnce->insert(text).second;
    };
    const auto show = [&](const std::string& text) {
        if (!shownBefore(text)) dialog.ShowMessage(text);
    };
    Unreadable unreadable;
    if (!FindPenInterface(bus, show, digitizer, target.device, unreadable)) {
        show(system_text::kDeviceNotFound);
        if (const std::vector<std::string> denied = bus.PermissionDenied(); !denied.empty()) {
            if (const std::string hint = PermissionHint(denied); !shownBefore(hint)) dialog.ShowHint(hint);
        }
        // A marked interface that could not be read may be the digitizer.
        for (const std::string& why : unreadable) {
            if (!shownBefore(why)) dialog.ShowHint(why);
        }
        return std::nullopt;
    }

    const HidResult<HidCollectionCaps> preparsed = bus.GetPreparsedData(digitizer.m_hDevice);
    if (!preparsed) {
        dialog.ShowMessage(system_text::kPreparsedDataError);
        return std::nullopt;
    }
    DeviceDescription device = DescribeDevice(bus, digitizer.m_hDevice, *preparsed);
    digitizer.m_Caps = device.caps;
    digitizer.m_nFwVersion = device.attributes.VersionNumber;
    dialog.SetItemText(IDC_REPORT_BOX, BuildCapabilityReport(device));

    std::string error;
    if (!target.fwVersionFile.empty() && !WriteFwVersionFile(target.fwVersionFile, digitizer.m_nFwVersion, error)) {
        // Losing the plain start's only result silently would read as success.
        if (const std::string text = "Cannot write " + error; !shownBefore(text)) dialog.ShowOwnFailure(text);
    }
    return device;
}

}  // namespace korvane
