// The fields of the HID capability records that the capability report shows,
// named and ordered once for every view of them (the text report and the
// JSON documents).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hid/bus/hid_types.h"

namespace korvane {

struct CapsField {
    const char* name;  // the record's field name, as the report labels it
    int32_t value;     // 8- and 16-bit fields zero-extended
    bool hex = false;  // shown in hexadecimal in the summary
};

// The fifteen summary fields of a collection, in report order.
std::array<CapsField, 15> SummaryFields(const HIDP_CAPS& caps);
// The ten fields of a button capability, in report order.
std::vector<CapsField> ButtonFields(const HIDP_BUTTON_CAPS& caps);
// The seventeen fields of a value capability, in report order.
std::vector<CapsField> ValueFields(const HIDP_VALUE_CAPS& caps);

// The six sections of capability entries, in report order.
struct CapsSection {
    const char* name;  // "InputButton", ..., "FeatureValue"
    HidReportType type;
    bool buttons;  // button capabilities, else value capabilities
};
extern const std::array<CapsSection, 6> kCapsSections;

}  // namespace korvane
