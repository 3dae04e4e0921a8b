/*
 * Builds the text report by appending to one string that is handed down through the helpers. The
 * identity lines come first, then the summary, then one section for each kind of capability that
 * has entries. Nearly every line goes through AppendTextLine, which fixes the "label : value" form
 * and the line end; only the summary writes its own "name = value" form. The overload for a
 * DeviceDescription prepares pointers and escaped strings, then calls the other.
 */
#include "hid/report/capability_report.h"

#include <cstdio>

#include "hid/report/capability_fields.h"
#include "hid/report/hid_caps.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

const std::string kRule(58, '=');
constexpr const char* kLineEnd = "\r\n";

// The longest result of the formats used here, "-2147483648 / 0x80000000", is 24 characters, well
// within the buffer; snprintf would cut a longer one. A format with one placeholder ignores b.
std::string Format(const char* format, int32_t a, int32_t b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The value is itself a line end, so the rule is followed by " : " and then an empty line.
void AppendRuleLine(std::string& report) { AppendTextLine(report, kRule, kLineEnd); }
void AppendColonLine(std::string& report) { AppendTextLine(report, "", ""); }
// Here the line end is the label: an empty line comes first, then a line holding only " : ".
void AppendBreakLine(std::string& report) { AppendTextLine(report, kLineEnd, ""); }

void AppendEntry(std::string& report, const std::vector<CapsField>& fields) {
    for (const CapsField& field : fields) AppendNumberLine(report, field.name, field.value);
    AppendColonLine(report);
}

}  // namespace

void AppendTextLine(std::string& report, const std::string& label, const std::string& value) {
    report += label;
    report += " : ";
    report += value;
    report += kLineEnd;
}

// The number is shown in decimal and in hexadecimal. A negative one appears in two's complement:
// -127 gives "-127 / 0xffffff81".
void AppendNumberLine(std::string& report, const std::string& label, int32_t number) {
    AppendTextLine(report, label, Format("%d / 0x%x", number, number));
}

void AppendCapsSummary(std::string& report, const HIDP_CAPS& caps) {
    for (const CapsField& field : SummaryFields(caps)) {
        report += field.name;
        // A Usage of 2 becomes "Usage = 0x2 " with a space before the line end.
        report += Format(field.hex ? " = 0x%x \r\n" : " = %d \r\n", field.value, 0);
    }
}

void AppendButtonCaps(std::string& report, const HIDP_BUTTON_CAPS* entries, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) AppendEntry(report, ButtonFields(entries[i]));
}

void AppendValueCaps(std::string& report, const HIDP_VALUE_CAPS* entries, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) AppendEntry(report, ValueFields(entries[i]));
}

// No array lengths are passed: for each nonzero count in caps, the matching array must hold at
// least that many entries.
std::string BuildCapabilityReport(const HIDD_ATTRIBUTES& attributes, const std::string& manufacturer,
                                  const std::string& product, const HIDP_CAPS& caps, const CapabilityArrays& arrays) {
    std::string report;
    AppendNumberLine(report, "Vendor ID", attributes.VendorID);
    AppendNumberLine(report, "Product ID", attributes.ProductID);
    AppendNumberLine(report, "Version", attributes.VersionNumber);
    AppendColonLine(report);
    AppendBreakLine(report);
    AppendTextLine(report, "Manufacturer", manufacturer);
    AppendBreakLine(report);
    AppendTextLine(report, "Product", product);
    AppendRuleLine(report);
    AppendTextLine(report, "Capabilities", kLineEnd);
    AppendRuleLine(report);
    AppendCapsSummary(report, caps);
    AppendRuleLine(report);

    // The count helpers return a reference that can be written through, so they need a copy that
    // is not const.
    HIDP_CAPS counts = caps;
    for (const CapsSection& section : kCapsSections) {
        const int type = static_cast<int>(section.type);
        const uint16_t count =
            section.buttons ? ButtonCapsCount(counts, section.type) : ValueCapsCount(counts, section.type);
        // A kind without entries gets no heading, and its array pointer, which may be null, is not
        // touched.
        if (count == 0) continue;
        AppendTextLine(report, section.name, kLineEnd);
        AppendRuleLine(report);
        if (section.buttons) {
            AppendButtonCaps(report, arrays.buttons[type], count);
        } else {
            AppendValueCaps(report, arrays.values[type], count);
        }
        AppendRuleLine(report);
    }
    return report;
}

std::string BuildCapabilityReport(const DeviceDescription& device) {
    // The pointers borrow the vectors of device, which outlives the call below.
    CapabilityArrays arrays;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        arrays.buttons[t] = device.buttons[t].data();
        arrays.values[t] = device.values[t].data();
    }
    // The strings are the device's: shown with their control characters escaped.
    return BuildCapabilityReport(device.attributes, PrintableText(device.manufacturer), PrintableText(device.product),
                                 device.caps, arrays);
}

}  // namespace korvane
