/*
 * Gathers an open interface's capabilities, identity and strings into one DeviceDescription. The
 * capabilities are copied from the preparsed data, while the rest is asked of the bus. A request
 * that fails leaves its field zero or empty and does not stop the others.
 */
#include "hid/report/device_description.h"

#include <algorithm>

#include "hid/report/hid_caps.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

// At most kMaxCapsPerKind of the entries the count field asks for; the
// count field is left holding how many were kept.
template <typename Caps, typename Get>
std::vector<Caps> KeptEntries(uint16_t& count, Get get) {
    // With a count of 80, room is made for 50 entries, 50 are copied and the caller's count
    // becomes 50. If fewer arrive than were asked for, the resize drops the blank ones.
    std::vector<Caps> entries(std::min<size_t>(count, kMaxCapsPerKind));
    count = get(std::span(entries));
    entries.resize(count);
    return entries;
}

}  // namespace

DeviceDescription DescribeDevice(HidBus& bus, HidHandle handle, const HidCollectionCaps& preparsed) {
    DeviceDescription device;
    // Must come before the loops, which read the counts in this copy and overwrite them.
    device.caps = preparsed.Caps;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<HidReportType>(t);
        device.buttons[t] = KeptEntries<HIDP_BUTTON_CAPS>(
            ButtonCapsCount(device.caps, type), [&](auto out) { return GetButtonCaps(type, out, preparsed); });
    }
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<HidReportType>(t);
        device.values[t] = KeptEntries<HIDP_VALUE_CAPS>(ValueCapsCount(device.caps, type),
                                                        [&](auto out) { return GetValueCaps(type, out, preparsed); });
    }
    if (!bus.GetAttributes(handle, device.attributes)) device.attributes = HIDD_ATTRIBUTES{};
    if (!bus.GetManufacturerString(handle, device.manufacturer)) device.manufacturer.clear();
    if (!bus.GetProductString(handle, device.product)) device.product.clear();
    // The limit applies to the device's raw bytes; escaping for display happens later and can turn
    // one byte into four characters.
    device.manufacturer = CutAtCharacterBoundary(device.manufacturer, kMaxStringBytes);
    device.product = CutAtCharacterBoundary(device.product, kMaxStringBytes);
    return device;
}

}  // namespace korvane
