/*
 * Walks the present HID interfaces, opens those whose path carries a device marker and keeps the
 * first one that is a pen collection. The presence check and the full run share this search, but
 * the check closes what it found, while the full run leaves it open in the caller's record. The
 * full run then reads capabilities, attributes and strings through that handle, shows the report
 * and writes the firmware version last.
 */
#include "hid/discovery.h"

#include <array>

#include "core/control_ids.h"
#include "hid/capability_report.h"
#include "hid/fw_version_file.h"
#include "hid/hid_caps.h"
#include "hid/printable_text.h"

namespace korvane {

namespace {

constexpr size_t kMaxStringBytes = 255;

// Expects no device open in digitizer, since Open overwrites the handle. Returns true with the
// candidate open, false with nothing open. The path is stored before the marker test, so a failed
// search leaves the last path tried in the record.
bool IsChosenCandidate(HidBus& bus, CDigitizer& digitizer, const std::string& path) {
    digitizer.m_szDevicePath = path;
    if (!HasDeviceMarker(path)) return false;
    digitizer.m_hDevice = bus.Open(path);
    std::optional<HidCollectionCaps> preparsed;
    if (digitizer.m_hDevice != kNoDevice) preparsed = bus.GetPreparsedData(digitizer.m_hDevice);
    if (!preparsed) {
        CloseDevice(bus, digitizer);
        return false;
    }
    digitizer.m_Caps = preparsed->Caps;
    if (IsPenCollection(digitizer.m_Caps)) return true;
    CloseDevice(bus, digitizer);
    return false;
}

// The first candidate that passes is left open in digitizer.
bool FindPenInterface(HidBus& bus, const HidInterfaceList& interfaces, CDigitizer& digitizer) {
    // A missing or overlong path is skipped but still uses up a position: the scan covers indices
    // 0 to 29, not 30 usable interfaces.
    for (int index = 0; index < kDiscoveryIndexLimit; ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        if (!path || path->size() > kMaxDevicePathLength) continue;
        if (IsChosenCandidate(bus, digitizer, *path)) return true;
    }
    return false;
}

bool FindPenInterface(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer) {
    const std::unique_ptr<HidInterfaceList> interfaces = bus.PresentInterfaces();
    if (!interfaces) {
        dialog.ShowMessage("SetupDiGetClassDevs Error .");
        return false;
    }
    return FindPenInterface(bus, *interfaces, digitizer);
}

}  // namespace

bool DigitizerPresent(HidBus& bus) {
    const std::unique_ptr<HidInterfaceList> interfaces = bus.PresentInterfaces();
    CDigitizer probe;
    const bool found = interfaces && FindPenInterface(bus, *interfaces, probe);
    // CDigitizer does not close its handle on destruction, so a found device must be closed here;
    // with nothing found this does nothing.
    CloseDevice(bus, probe);
    return found;
}

bool AwaitDigitizer(HidBus& bus, Clock& clock, int tries, uint32_t pollMs) {
    // With 5 tries and a pollMs of 200, the sleeps before the last look add up to 1000 ms; zero
    // tries returns false without looking.
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Waiting first gives a device that is still leaving the bus the
        // time to be gone.
        clock.Sleep(pollMs);
        if (DigitizerPresent(bus)) return true;
    }
    return false;
}

std::string DeviceStringText(const std::string& raw) {
    // Cutting comes first, so the limit counts the device's own bytes and escaping may make the
    // result longer.
    return PrintableText(CutAtCharacterBoundary(raw, kMaxStringBytes));
}

std::string PermissionHint(const std::vector<std::string>& nodes) {
    std::string names;
    for (const std::string& node : nodes) names += (names.empty() ? "" : ", ") + node;
    return "no permission to open " + names +
           ": install the udev rule udev/70-korvane.rules (see the README, \"Permissions\") or run korvane as root";
}

void RunDiscovery(HidBus& bus, DialogPort& dialog, CDigitizer& digitizer,
                  const DiscoveryTarget& target) {
    // A device left open by an earlier run is let go before re-enumerating,
    // so that no handle leaks when discovery runs twice in a row.
    CloseDevice(bus, digitizer);

    if (!FindPenInterface(bus, dialog, digitizer)) {
        dialog.ShowMessage("Device Not Found .");
        if (const std::vector<std::string> denied = bus.PermissionDenied(); !denied.empty()) {
            dialog.ShowHint(PermissionHint(denied));
        }
        return;
    }

    const std::optional<HidCollectionCaps> preparsed = bus.GetPreparsedData(digitizer.m_hDevice);
    if (!preparsed) {
        dialog.ShowMessage("HidD_GetPreparsedData Error");
        return;
    }
    digitizer.m_Caps = preparsed->Caps;

    std::array<std::array<HIDP_BUTTON_CAPS, kMaxCapsPerKind>, kHidReportTypeCount> buttons{};
    std::array<std::array<HIDP_VALUE_CAPS, kMaxCapsPerKind>, kHidReportTypeCount> values{};
    // Holds pointers into the two local tables above, so it must not be kept after this function
    // returns.
    CapabilityArrays arrays;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<HidReportType>(t);
        uint16_t& buttonCount = ButtonCapsCount(digitizer.m_Caps, type);
        // The span is clamped to the table: a declared count of 60 offers 50 entries. buttonCount
        // refers into m_Caps, so the report sees the count returned here, not the declared one.
        buttonCount = GetButtonCaps(type, std::span(buttons[t]).first(std::min<size_t>(buttonCount, kMaxCapsPerKind)), *preparsed);
        arrays.buttons[t] = buttons[t].data();
    }
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<HidReportType>(t);
        uint16_t& valueCount = ValueCapsCount(digitizer.m_Caps, type);
        valueCount = GetValueCaps(type, std::span(values[t]).first(std::min<size_t>(valueCount, kMaxCapsPerKind)), *preparsed);
        arrays.values[t] = values[t].data();
    }

    HIDD_ATTRIBUTES attributes;
    // A failed read does not end discovery: the default attributes are reported and their version
    // number is recorded.
    if (!bus.GetAttributes(digitizer.m_hDevice, attributes)) attributes = HIDD_ATTRIBUTES{};
    digitizer.m_nFwVersion = attributes.VersionNumber;

    std::string manufacturer;
    std::string product;
    if (!bus.GetManufacturerString(digitizer.m_hDevice, manufacturer)) manufacturer.clear();
    if (!bus.GetProductString(digitizer.m_hDevice, product)) product.clear();

    dialog.SetItemText(IDC_REPORT_BOX,
                       BuildCapabilityReport(attributes, DeviceStringText(manufacturer), DeviceStringText(product),
                                             digitizer.m_Caps, arrays));

    std::string error;
    if (!WriteFwVersionFile(target.fwVersionFile, digitizer.m_nFwVersion, error)) {
        // Losing the plain start's only result silently would read as success.
        if (!target.writeFailureShown || !*target.writeFailureShown) dialog.ShowMessage("Cannot write " + error);
        if (target.writeFailureShown) *target.writeFailureShown = true;
    }
}

}  // namespace korvane
