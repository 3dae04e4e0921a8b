/*
 * Looks up readable names for HID usage pages and usages. Pages are named by a switch with a range
 * check for vendor pages. Usages are named by a search through a fixed table, except for buttons,
 * whose names are made from their number. The two lookups are independent, so a page can have a
 * name while a usage on it has none; in that case the caller gets nothing and must show the number
 * itself or leave the name out.
 */
#include "hid/report/usage_names.h"

#include <algorithm>
#include <iterator>

namespace korvane {

namespace {

// Only pages used in more than one place have a constant; the others stand as numbers in
// UsagePageName.
constexpr uint16_t kGenericDesktop = 0x01;
constexpr uint16_t kButton = 0x09;
constexpr uint16_t kDigitizers = 0x0D;

// One row of the table. Page and usage together are the key, since usage numbers are reused from
// page to page.
struct Named {
    uint16_t page;
    uint16_t usage;
    const char* name;
};

// From the HID usage tables: the pages a digitizer's collections and the
// devices around it use.
constexpr Named kUsages[] = {
    {kGenericDesktop, 0x01, "Pointer"},
    {kGenericDesktop, 0x02, "Mouse"},
    {kGenericDesktop, 0x04, "Joystick"},
    {kGenericDesktop, 0x05, "Gamepad"},
    {kGenericDesktop, 0x06, "Keyboard"},
    {kGenericDesktop, 0x07, "Keypad"},
    {kGenericDesktop, 0x30, "X"},
    {kGenericDesktop, 0x31, "Y"},
    {kGenericDesktop, 0x32, "Z"},
    {kGenericDesktop, 0x33, "Rx"},
    {kGenericDesktop, 0x34, "Ry"},
    {kGenericDesktop, 0x35, "Rz"},
    {kGenericDesktop, 0x36, "Slider"},
    {kGenericDesktop, 0x37, "Dial"},
    {kGenericDesktop, 0x38, "Wheel"},
    {kDigitizers, 0x01, "Digitizer"},
    {kDigitizers, 0x02, "Pen"},
    {kDigitizers, 0x03, "Light Pen"},
    {kDigitizers, 0x04, "Touch Screen"},
    {kDigitizers, 0x05, "Touch Pad"},
    {kDigitizers, 0x06, "Whiteboard"},
    {kDigitizers, 0x20, "Stylus"},
    {kDigitizers, 0x21, "Puck"},
    {kDigitizers, 0x22, "Finger"},
    {kDigitizers, 0x23, "Device Settings"},
    {kDigitizers, 0x30, "Tip Pressure"},
    {kDigitizers, 0x31, "Barrel Pressure"},
    {kDigitizers, 0x32, "In Range"},
    {kDigitizers, 0x33, "Touch"},
    {kDigitizers, 0x34, "Untouch"},
    {kDigitizers, 0x35, "Tap"},
    {kDigitizers, 0x36, "Quality"},
    {kDigitizers, 0x37, "Data Valid"},
    {kDigitizers, 0x38, "Transducer Index"},
    {kDigitizers, 0x39, "Tablet Function Keys"},
    {kDigitizers, 0x3A, "Program Change Keys"},
    {kDigitizers, 0x3B, "Battery Strength"},
    {kDigitizers, 0x3C, "Invert"},
    {kDigitizers, 0x3D, "X Tilt"},
    {kDigitizers, 0x3E, "Y Tilt"},
    {kDigitizers, 0x3F, "Azimuth"},
    {kDigitizers, 0x40, "Altitude"},
    {kDigitizers, 0x41, "Twist"},
    {kDigitizers, 0x42, "Tip Switch"},
    {kDigitizers, 0x43, "Secondary Tip Switch"},
    {kDigitizers, 0x44, "Barrel Switch"},
    {kDigitizers, 0x45, "Eraser"},
    {kDigitizers, 0x46, "Tablet Pick"},
    {kDigitizers, 0x47, "Confidence"},
    {kDigitizers, 0x48, "Width"},
    {kDigitizers, 0x49, "Height"},
    {kDigitizers, 0x51, "Contact Identifier"},
    {kDigitizers, 0x52, "Device Mode"},
    {kDigitizers, 0x53, "Device Identifier"},
    {kDigitizers, 0x54, "Contact Count"},
    {kDigitizers, 0x55, "Contact Count Maximum"},
    {kDigitizers, 0x56, "Scan Time"},
    {kDigitizers, 0x5A, "Secondary Barrel Switch"},
    {kDigitizers, 0x5B, "Transducer Serial Number"},
};

}  // namespace

// Keyboard/Keypad, LED and Consumer are named here but have no rows in the usage table, so
// UsageName returns nothing for their usages.
std::optional<std::string> UsagePageName(uint16_t page) {
    switch (page) {
        case kGenericDesktop: return "Generic Desktop";
        case 0x07: return "Keyboard/Keypad";
        case 0x08: return "LED";
        case kButton: return "Button";
        case 0x0C: return "Consumer";
        case kDigitizers: return "Digitizers";
        default: break;
    }
    // Covers 0xFF00 to 0xFFFF, the top 256 page numbers. It comes after the switch, where no case
    // falls in that range.
    if (page >= 0xFF00) return "Vendor-defined";
    return std::nullopt;
}

// Page 0x09 is answered before the table is searched, so a row added for it would never be found.
// Usage 3 there gives "Button 3".
std::optional<std::string> UsageName(uint16_t page, uint16_t usage) {
    // Buttons are numbered: usage N is button N, 0 none.
    if (page == kButton)
        return usage == 0 ? std::optional<std::string>("No Button") : "Button " + std::to_string(usage);
    // Both numbers must match: usage 0x30 is "X" on page 0x01 but "Tip Pressure" on page 0x0D. The
    // search is linear and takes the first match, so a second row with the same pair would have no
    // effect.
    const auto found = std::find_if(std::begin(kUsages), std::end(kUsages),
                                    [&](const Named& n) { return n.page == page && n.usage == usage; });
    // Usage 0 on the Digitizers page ends here, for example, as does any usage on a vendor page.
    if (found == std::end(kUsages)) return std::nullopt;
    return found->name;
}

}  // namespace korvane
