/*
 * Turns a collection's HID capability records into flat lists of named numbers, which a view can
 * print in a loop without knowing the record types. ButtonFields and ValueFields both start from
 * CommonFields, and ValueFields then adds what only a value capability has. The section table
 * gives the order in which the kinds of capability are walked. No state is kept: the lists hold
 * copied numbers and point at string literals for their names.
 */
#include "hid/report/capability_fields.h"

namespace korvane {

namespace {

// The fields both kinds of capability share.
template <typename Caps>
std::vector<CapsField> CommonFields(const Caps& c) {
    // AppendEntry prints the list as it comes, so moving a line here reorders both button and
    // value entries in the report.
    return {
        {"UsagePage", c.UsagePage},
        {"ReportID", c.ReportID},
        {"BitField", c.BitField},
        {"LinkCollection", c.LinkCollection},
        {"LinkUsage", c.LinkUsage},
        {"LinkUsagePage", c.LinkUsagePage},
        {"IsRange", c.IsRange},
        {"IsStringRange", c.IsStringRange},
        {"IsDesignatorRange", c.IsDesignatorRange},
        {"IsAbsolute", c.IsAbsolute},
    };
}

}  // namespace

// BuildCapabilityReport also uses the type as an index into its capability arrays, and the flag to
// pick the button or the value array, so both must agree with the name.
const std::array<CapsSection, 6> kCapsSections = {{
    {"InputButton", HidReportType::Input, true},
    {"OutputButton", HidReportType::Output, true},
    {"FeatureButton", HidReportType::Feature, true},
    {"InputValue", HidReportType::Input, false},
    {"OutputValue", HidReportType::Output, false},
    {"FeatureValue", HidReportType::Feature, false},
}};

// The size is part of the type: a sixteenth field would not compile, but dropping one without
// changing the size leaves a last entry whose name is null.
std::array<CapsField, 15> SummaryFields(const HIDP_CAPS& caps) {
    return {{
        {"Usage", caps.Usage, true},
        {"UsagePage", caps.UsagePage, true},
        {"InputReportByteLength", caps.InputReportByteLength},
        {"OutputReportByteLength", caps.OutputReportByteLength},
        {"FeatureReportByteLength", caps.FeatureReportByteLength},
        {"NumberLinkCollectionNodes", caps.NumberLinkCollectionNodes},
        {"NumberInputButtonCaps", caps.NumberInputButtonCaps},
        {"NumberInputValueCaps", caps.NumberInputValueCaps},
        {"NumberInputDataIndices", caps.NumberInputDataIndices},
        {"NumberOutputButtonCaps", caps.NumberOutputButtonCaps},
        {"NumberOutputValueCaps", caps.NumberOutputValueCaps},
        {"NumberOutputDataIndices", caps.NumberOutputDataIndices},
        {"NumberFeatureButtonCaps", caps.NumberFeatureButtonCaps},
        {"NumberFeatureValueCaps", caps.NumberFeatureValueCaps},
        {"NumberFeatureDataIndices", caps.NumberFeatureDataIndices},
    }};
}

std::vector<CapsField> ButtonFields(const HIDP_BUTTON_CAPS& caps) { return CommonFields(caps); }

std::vector<CapsField> ValueFields(const HIDP_VALUE_CAPS& c) {
    std::vector<CapsField> fields = CommonFields(c);
    fields.insert(fields.end(), {
                                    {"HasNull", c.HasNull},
                                    {"BitSize", c.BitSize},
                                    {"ReportCount", c.ReportCount},
                                    {"LogicalMin", c.LogicalMin},
                                    {"LogicalMax", c.LogicalMax},
                                    {"PhysicalMin", c.PhysicalMin},
                                    {"PhysicalMax", c.PhysicalMax},
                                });
    return fields;
}

}  // namespace korvane
