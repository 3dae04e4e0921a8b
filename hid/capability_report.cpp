/*
 * Builds a plain-text description of a HID collection by appending CRLF-ended lines to one string:
 * the device's identity, a summary of the capability counts, then a section for each kind of
 * capability that has entries. Most lines go through AppendTextLine, which fixes the "label :
 * value" shape; the summary brings its own formats. The overload taking a HidCollectionCaps limits
 * the counts to the stored entries and then calls the one that works on bare pointers.
 */
#include "hid/capability_report.h"

#include <algorithm>
#include <cstdio>

#include "hid/hid_caps.h"

namespace korvane {

namespace {

// This string is constructed at run time, so no report may be built from another file's static
// initialisers, which could run earlier.
const std::string kRule(58, '=');
constexpr const char* kLineEnd = "\r\n";

// Both numbers are passed every time; printf ignores arguments beyond those the format uses, so a
// format with one conversion works too. Text past 63 characters would be cut, so keep new formats
// short.
std::string Format(const char* format, int32_t a, int32_t b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The value is itself a line end, so the rule is followed by " : " and then an empty line.
void AppendRuleLine(std::string& report) { AppendTextLine(report, kRule, kLineEnd); }
void AppendColonLine(std::string& report) { AppendTextLine(report, "", ""); }
// Here the line end is the label: after a finished line this gives an empty line, then a line
// holding just " : ".
void AppendBreakLine(std::string& report) { AppendTextLine(report, kLineEnd, ""); }

// The fields both kinds of capability share, in report order.
template <typename Caps>
void AppendCommonFields(std::string& report, const Caps& c) {
    // The template relies on both capability structs spelling these members alike; the order of
    // the calls is the order in the text.
    AppendNumberLine(report, "UsagePage", c.UsagePage);
    AppendNumberLine(report, "ReportID", c.ReportID);
    AppendNumberLine(report, "BitField", c.BitField);
    AppendNumberLine(report, "LinkCollection", c.LinkCollection);
    AppendNumberLine(report, "LinkUsage", c.LinkUsage);
    AppendNumberLine(report, "LinkUsagePage", c.LinkUsagePage);
    AppendNumberLine(report, "IsRange", c.IsRange);
    AppendNumberLine(report, "IsStringRange", c.IsStringRange);
    AppendNumberLine(report, "IsDesignatorRange", c.IsDesignatorRange);
    AppendNumberLine(report, "IsAbsolute", c.IsAbsolute);
}

}  // namespace

void AppendTextLine(std::string& report, const std::string& label, const std::string& value) {
    report += label;
    report += " : ";
    report += value;
    report += kLineEnd;
}

// The hex half shows the 32-bit two's complement pattern, so -127 becomes "-127 / 0xffffff81" and
// 255 becomes "255 / 0xff".
void AppendNumberLine(std::string& report, const std::string& label, int32_t number) {
    AppendTextLine(report, label, Format("%d / 0x%x", number, number));
}

void AppendCapsSummary(std::string& report, const HIDP_CAPS& caps) {
    struct Line {
        const char* format;
        uint16_t value;
    };
    // Each format holds its whole line, including the space before the CRLF. The table's order is
    // the printed order.
    const Line lines[] = {
        {"Usage = 0x%x \r\n", caps.Usage},
        {"UsagePage = 0x%x \r\n", caps.UsagePage},
        {"InputReportByteLength = %d \r\n", caps.InputReportByteLength},
        {"OutputReportByteLength = %d \r\n", caps.OutputReportByteLength},
        {"FeatureReportByteLength = %d \r\n", caps.FeatureReportByteLength},
        {"NumberLinkCollectionNodes = %d \r\n", caps.NumberLinkCollectionNodes},
        {"NumberInputButtonCaps = %d \r\n", caps.NumberInputButtonCaps},
        {"NumberInputValueCaps = %d \r\n", caps.NumberInputValueCaps},
        {"NumberInputDataIndices = %d \r\n", caps.NumberInputDataIndices},
        {"NumberOutputButtonCaps = %d \r\n", caps.NumberOutputButtonCaps},
        {"NumberOutputValueCaps = %d \r\n", caps.NumberOutputValueCaps},
        {"NumberOutputDataIndices = %d \r\n", caps.NumberOutputDataIndices},
        {"NumberFeatureButtonCaps = %d \r\n", caps.NumberFeatureButtonCaps},
        {"NumberFeatureValueCaps = %d \r\n", caps.NumberFeatureValueCaps},
        {"NumberFeatureDataIndices = %d \r\n", caps.NumberFeatureDataIndices},
    };
    // The 0 only fills Format's second number, which none of these formats print.
    for (const Line& line : lines) report += Format(line.format, line.value, 0);
}

// The entries pointer must reach at least count records; with a count of zero it is never read. A
// colon line closes each entry.
void AppendButtonCaps(std::string& report, const HIDP_BUTTON_CAPS* entries, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        AppendCommonFields(report, entries[i]);
        AppendColonLine(report);
    }
}

void AppendValueCaps(std::string& report, const HIDP_VALUE_CAPS* entries, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const HIDP_VALUE_CAPS& c = entries[i];
        AppendCommonFields(report, c);
        AppendNumberLine(report, "HasNull", c.HasNull);
        AppendNumberLine(report, "BitSize", c.BitSize);
        AppendNumberLine(report, "ReportCount", c.ReportCount);
        AppendNumberLine(report, "LogicalMin", c.LogicalMin);
        AppendNumberLine(report, "LogicalMax", c.LogicalMax);
        AppendNumberLine(report, "PhysicalMin", c.PhysicalMin);
        AppendNumberLine(report, "PhysicalMax", c.PhysicalMax);
        AppendColonLine(report);
    }
}

// The counts in caps decide how far the arrays are read, so none may exceed the entries behind its
// pointer. The overload below ensures that before calling here.
std::string BuildCapabilityReport(const HIDD_ATTRIBUTES& attributes, const std::string& manufacturer,
                                  const std::string& product, const HIDP_CAPS& caps,
                                  const CapabilityArrays& arrays) {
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

    // A count of zero leaves out the whole section, heading and rules included.
    auto section = [&report](const char* name, uint16_t count, auto appendEntries) {
        if (count == 0) return;
        AppendTextLine(report, name, kLineEnd);
        AppendRuleLine(report);
        appendEntries(count);
        AppendRuleLine(report);
    };
    const auto in = static_cast<int>(HidReportType::Input);
    const auto out = static_cast<int>(HidReportType::Output);
    const auto feature = static_cast<int>(HidReportType::Feature);
    auto buttons = [&](int type) {
        // type is captured by value because the returned lambda outlives this call's parameter;
        // report and arrays belong to the enclosing function and can be held by reference.
        return [&, type](uint16_t n) { AppendButtonCaps(report, arrays.buttons[type], n); };
    };
    auto values = [&](int type) {
        return [&, type](uint16_t n) { AppendValueCaps(report, arrays.values[type], n); };
    };
    // All button sections come before the value sections, each group in the order input, output,
    // feature.
    section("InputButton", caps.NumberInputButtonCaps, buttons(in));
    section("OutputButton", caps.NumberOutputButtonCaps, buttons(out));
    section("FeatureButton", caps.NumberFeatureButtonCaps, buttons(feature));
    section("InputValue", caps.NumberInputValueCaps, values(in));
    section("OutputValue", caps.NumberOutputValueCaps, values(out));
    section("FeatureValue", caps.NumberFeatureValueCaps, values(feature));
    return report;
}

std::string BuildCapabilityReport(const HIDD_ATTRIBUTES& attributes, const std::string& manufacturer,
                                  const std::string& product, const HidCollectionCaps& collection) {
    // A copy, because the counts are lowered below through references into it; the caller's
    // collection stays as it was.
    HIDP_CAPS caps = collection.Caps;
    CapabilityArrays arrays;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<HidReportType>(t);
        // These pointers are borrowed from the collection's vectors, which outlive the call below.
        arrays.buttons[t] = collection.ButtonCaps[t].data();
        arrays.values[t] = collection.ValueCaps[t].data();
        // Never print past what the arrays hold.
        uint16_t& buttons = ButtonCapsCount(caps, type);
        uint16_t& values = ValueCapsCount(caps, type);
        // With a count of 5 but 3 stored entries, both the summary and the section use 3. The cast
        // loses nothing, as the result never exceeds the 16-bit count.
        buttons = static_cast<uint16_t>(std::min<size_t>(buttons, collection.ButtonCaps[t].size()));
        values = static_cast<uint16_t>(std::min<size_t>(values, collection.ValueCaps[t].size()));
    }
    return BuildCapabilityReport(attributes, manufacturer, product, caps, arrays);
}

}  // namespace korvane
