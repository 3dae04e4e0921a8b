// The capability builder: how a main item's usages become button and value
// capabilities, their order, data indices, counts and fields, as the
// platform's parser makes them.
#include "hid/descriptor/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/descriptor_checks.h"

namespace korvane {
namespace {

using namespace korvane::testing;

// ---------------------------------------------------------------------------
// Usage ranges.

struct CapsCase {
    const char* name;
    Bytes items;  // inside one application collection
    std::vector<UsageAndIndices> buttons;
    std::vector<UsageAndIndices> values;
    uint16_t dataIndices;
};

void CheckInputCaps(const std::vector<CapsCase>& cases) {
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(c.items));
        EXPECT_EQ(Summarize(caps.Buttons(kInput)), c.buttons);
        EXPECT_EQ(Summarize(caps.Values(kInput)), c.values);
        EXPECT_EQ(caps.Caps.NumberInputButtonCaps, c.buttons.size());
        EXPECT_EQ(caps.Caps.NumberInputValueCaps, c.values.size());
        EXPECT_EQ(caps.Caps.NumberInputDataIndices, c.dataIndices);
    }
}

TEST(ReportDescriptorUsageRanges, CapsAndDataIndices) {
    CheckInputCaps({
        {"button range shorter than the field count",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x19, 0x01,  // Usage Minimum (1)
             0x29, 0x03,  // Usage Maximum (3)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x08,  // Report Count (8)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 1, 3, 0, 2, 8}},
         {},
         3},
        {"value range reports a single field",
         {
             0x19, 0x30,  // Usage Minimum (X)
             0x29, 0x32,  // Usage Maximum (Z)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x04,  // Report Count (4)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {},
         {{0x01, 0x30, 0x32, 0, 2, 1}},
         3},
        {"usage then range: the range is last, takes the rest and is stored first",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x09, 0x07,  // Usage (7)
             0x19, 0x01,  // Usage Minimum (1)
             0x29, 0x03,  // Usage Maximum (3)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x04,  // Report Count (4)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 1, 3, 0, 2, 3}, {0x09, 7, 7, 3, 3, 1}},
         {},
         4},
        {"minimum without maximum is a single usage",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x19, 0x04,  // Usage Minimum (4)
             0x09, 0x07,  // Usage (7)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x02,  // Report Count (2)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 7, 7, 0, 0, 1}, {0x09, 4, 4, 1, 1, 1}},
         {},
         2},
        {"maximum declared before minimum",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x29, 0x05,  // Usage Maximum (5)
             0x19, 0x02,  // Usage Minimum (2)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x04,  // Report Count (4)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 2, 5, 0, 3, 4}},
         {},
         4},
        {"extended usages carry their own page",
         {
             0x05, 0x09,                    // Usage Page (Button)
             0x0B, 0x31, 0x00, 0x01, 0x00,  // Usage (Generic Desktop Y)
             0x1B, 0x01, 0x00, 0x0C, 0x00,  // Usage Minimum (Consumer 1)
             0x2B, 0x03, 0x00, 0x0C, 0x00,  // Usage Maximum (Consumer 3)
             0x75, 0x08,                    // Report Size (8)
             0x95, 0x04,                    // Report Count (4)
             0x81, 0x02,                    // Input (Data, Variable, Absolute)
         },
         {},
         {{0x0C, 1, 3, 0, 2, 1}, {0x01, 0x31, 0x31, 3, 3, 1}},
         4},
        {"usage page changed after the usage does not apply to it",
         {
             0x09, 0x30,  // Usage (X), Generic Desktop
             0x05, 0x09,  // Usage Page (Button)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x01,  // Report Count (1)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {},
         {{0x01, 0x30, 0x30, 0, 0, 1}},
         1},
        {"largest range that fits the 16-bit index count",
         {
             0x05, 0x09,        // Usage Page (Button)
             0x19, 0x00,        // Usage Minimum (0)
             0x2A, 0xFE, 0xFF,  // Usage Maximum (0xFFFE)
             0x75, 0x08,        // Report Size (8)
             0x95, 0x01,        // Report Count (1)
             0x81, 0x00,        // Input (Data, Array, Absolute)
         },
         {{0x09, 0, 0xFFFE, 0, 0xFFFE, 1}},
         {},
         0xFFFF},
    });
}

// ---------------------------------------------------------------------------
// Arrays and the button/value split.

TEST(ReportDescriptorArrays, StoredLastFirstButIndexedInDeclarationOrder) {
    CheckInputCaps({
        {"usages and a range",
         {
             0x05, 0x07,  // Usage Page (Keyboard)
             0x09, 0x10,  // Usage (0x10)
             0x19, 0x20,  // Usage Minimum (0x20)
             0x29, 0x2F,  // Usage Maximum (0x2F)
             0x09, 0x05,  // Usage (0x05)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x02,  // Report Count (2)
             0x81, 0x00,  // Input (Data, Array, Absolute)
         },
         {{0x07, 0x05, 0x05, 17, 17, 2}, {0x07, 0x20, 0x2F, 1, 16, 2}, {0x07, 0x10, 0x10, 0, 0, 2}},
         {},
         18},
        {"range longer than the field count gets all its indices",
         {
             0x05, 0x0C,        // Usage Page (Consumer)
             0x19, 0x01,        // Usage Minimum (1)
             0x2A, 0x8C, 0x02,  // Usage Maximum (652)
             0x75, 0x10,        // Report Size (16)
             0x95, 0x01,        // Report Count (1)
             0x81, 0x00,        // Input (Data, Array, Absolute)
         },
         {{0x0C, 1, 652, 0, 651, 1}},
         {},
         652},
    });
}

TEST(ReportDescriptorArrays, RelativeArrayIsNotAbsolute) {
    const HidCollectionCaps caps = ParseSingle(InApplication({
        0x09, 0x30,  // Usage (X)
        0x75, 0x08,  // Report Size (8)
        0x95, 0x01,  // Report Count (1)
        0x81, 0x04,  // Input (Data, Array, Relative)
    }));
    ASSERT_EQ(caps.Buttons(kInput).size(), 1u);
    EXPECT_EQ(caps.Buttons(kInput)[0].IsAbsolute, 0);
    EXPECT_EQ(caps.Buttons(kInput)[0].BitField, 0x04);
}

TEST(ReportDescriptorButtonOrValue, DecidedByArrayFlagAndReportSizeOnly) {
    struct Case {
        const char* name;
        Bytes items;
        bool button;
    };
    const Case cases[] = {
        {"1-bit variable on a non-button page",
         {0x05, 0x0D, 0x09, 0x42, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02},  // Tip Switch
         true},
        {"8-bit variable on the button page", {0x05, 0x09, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, false},
        {"8-bit array", {0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00}, true},
        {"1-bit array", {0x09, 0x30, 0x75, 0x01, 0x95, 0x01, 0x81, 0x00}, true},
        {"0-bit variable", {0x09, 0x30, 0x75, 0x00, 0x95, 0x02, 0x81, 0x02}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(c.items));
        EXPECT_EQ(caps.Buttons(kInput).size(), c.button ? 1u : 0u);
        EXPECT_EQ(caps.Values(kInput).size(), c.button ? 0u : 1u);
    }
}

// ---------------------------------------------------------------------------
// Padding, constant items and items that produce no capability.

TEST(ReportDescriptorConstantAndEmptyItems, CapabilitiesAndLengths) {
    struct Case {
        const char* name;
        Bytes items;
        size_t buttons;
        size_t values;
        uint16_t dataIndices;
        uint16_t inputLength;
    };
    const Case cases[] = {
        {"constant without usage",
         {0x75, 0x01, 0x95, 0x05, 0x81, 0x03},  // Report Size 1, Count 5, Input (Constant)
         0,
         0,
         0,
         2},
        {"constant with usage 0",
         {0x09, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03},  // Usage (0), 2 bytes, Input (Constant)
         0,
         0,
         0,
         3},
        {"constant array with a usage",
         {0x09, 0x05, 0x75, 0x08, 0x95, 0x03, 0x81, 0x01},  // Usage (5), Input (Constant, Array)
         0,
         0,
         0,
         4},
        {"constant variable with a usage",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03},  // Usage (X), Input (Constant, Variable)
         0,
         1,
         1,
         2},
        {"constant variable with usage 0 and a real usage",
         {0x09, 0x00, 0x09, 0x31, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03},
         0,
         2,
         2,
         3},
        {"report count 0",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x00, 0x81, 0x02},  // Usage (X), Count 0, Input (Data)
         0,
         0,
         0,
         1},
        {"report count 0 array",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x00, 0x81, 0x00},  // Usage (X), Count 0, Input (Array)
         0,
         0,
         0,
         1},
        {"report size 0",
         {0x09, 0x30, 0x75, 0x00, 0x95, 0x02, 0x81, 0x02},  // Usage (X), Size 0, Input (Data)
         0,
         1,
         1,
         1},
        {"data item with usage 0 is reported",
         {0x09, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},  // Usage (0), Input (Data)
         0,
         1,
         1,
         2},
        {"data item without usage is reported as usage 0",
         {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},  // Input (Data), no usage
         0,
         1,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(c.items));
        EXPECT_EQ(caps.Buttons(kInput).size(), c.buttons);
        EXPECT_EQ(caps.Values(kInput).size(), c.values);
        EXPECT_EQ(caps.Caps.NumberInputDataIndices, c.dataIndices);
        EXPECT_EQ(caps.Caps.InputReportByteLength, c.inputLength);
    }
}

TEST(ReportDescriptorConstantAndEmptyItems, ConstantVariableKeepsItsFlags) {
    const HidCollectionCaps caps = ParseSingle(InApplication({
        0x09, 0x30,  // Usage (X)
        0x75, 0x08,  // Report Size (8)
        0x95, 0x01,  // Report Count (1)
        0x81, 0x03,  // Input (Constant, Variable, Absolute)
    }));
    ASSERT_EQ(caps.Values(kInput).size(), 1u);
    EXPECT_EQ(caps.Values(kInput)[0].BitField, 0x03);
    EXPECT_EQ(caps.Values(kInput)[0].Span.UsageMin, 0x30);
}

TEST(ReportDescriptorConstantAndEmptyItems, LocalsDoNotCarryToTheNextItem) {
    const HidCollectionCaps caps = ParseSingle(InApplication({
        0x09, 0x30,  // Usage (X)
        0x75, 0x08,  // Report Size (8)
        0x95, 0x01,  // Report Count (1)
        0x81, 0x02,  // Input (Data, Variable, Absolute)
        0x81, 0x02,  // Input (Data, Variable, Absolute): no usage of its own
    }));
    EXPECT_EQ(Summarize(caps.Values(kInput)), (std::vector<UsageAndIndices>{
                                                  {0x01, 0x30, 0x30, 0, 0, 1},
                                                  {0x01, 0x00, 0x00, 1, 1, 1},
                                              }));
}

// ---------------------------------------------------------------------------
// Value capability fields.

TEST(ReportDescriptorValueFields, SignExtensionUnitsAndFlags) {
    struct Case {
        const char* name;
        Bytes globals;  // declared before the item
        Bytes main;     // the Input item
        int64_t (*field)(const HIDP_VALUE_CAPS&);
        int64_t expected;
    };
    const Bytes input = {0x81, 0x02};  // Input (Data, Variable, Absolute)
    auto logicalMin = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.LogicalMin; };
    auto logicalMax = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.LogicalMax; };
    auto physicalMin = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.PhysicalMin; };
    auto physicalMax = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.PhysicalMax; };
    auto unitsExp = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.UnitsExp; };
    auto units = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.Units; };
    auto hasNull = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.HasNull; };
    auto isAbsolute = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.IsAbsolute; };
    auto bitField = [](const HIDP_VALUE_CAPS& c) -> int64_t { return c.BitField; };
    const Case cases[] = {
        {"logical min 1 byte", {0x15, 0x80}, input, logicalMin, -128},
        {"logical max 1 byte", {0x25, 0x7F}, input, logicalMax, 127},
        {"logical max 1 byte 0xFF", {0x25, 0xFF}, input, logicalMax, -1},
        {"logical max 2 bytes 0x00FF", {0x26, 0xFF, 0x00}, input, logicalMax, 255},
        {"logical max 2 bytes 0xFFFF", {0x26, 0xFF, 0xFF}, input, logicalMax, -1},
        {"logical min 2 bytes", {0x16, 0x00, 0x80}, input, logicalMin, -32768},
        {"logical min 4 bytes", {0x17, 0x00, 0x00, 0x00, 0x80}, input, logicalMin, std::numeric_limits<int32_t>::min()},
        {"logical max 4 bytes", {0x27, 0xFF, 0xFF, 0xFF, 0x3F}, input, logicalMax, 0x3FFFFFFF},
        {"logical min with no data", {0x15, 0x05, 0x14}, input, logicalMin, 0},
        {"physical min 1 byte", {0x35, 0xF6}, input, physicalMin, -10},
        {"physical max 2 bytes", {0x46, 0x00, 0x80}, input, physicalMax, -32768},
        {"physical max 4 bytes", {0x47, 0xFF, 0xFF, 0xFF, 0xFF}, input, physicalMax, -1},
        {"physical range undeclared", {}, input, physicalMax, 0},
        {"unit exponent 0x0D is not decoded", {0x55, 0x0D}, input, unitsExp, 13},
        {"unit exponent negative", {0x55, 0xFD}, input, unitsExp, -3},
        {"unit exponent 2 bytes", {0x56, 0xF4, 0xFF}, input, unitsExp, -12},
        {"unit 1 byte above 0x7F", {0x65, 0x80}, input, units, 0x80},
        {"unit 2 bytes", {0x66, 0x01, 0x10}, input, units, 0x1001},
        {"unit 4 bytes", {0x67, 0x11, 0x00, 0x00, 0xF0}, input, units, 0xF0000011},
        {"null state", {}, {0x81, 0x42}, hasNull, 1},
        {"no null state", {}, input, hasNull, 0},
        {"relative", {}, {0x81, 0x06}, isAbsolute, 0},
        {"absolute", {}, input, isAbsolute, 1},
        {"bit field keeps buffered bytes", {}, {0x82, 0x02, 0x01}, bitField, 0x102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(Concat({
            c.globals,
            {
                0x09, 0x30,  // Usage (X)
                0x75, 0x10,  // Report Size (16)
                0x95, 0x01,  // Report Count (1)
            },
            c.main,
        })));
        ASSERT_EQ(caps.Values(kInput).size(), 1u);
        EXPECT_EQ(c.field(caps.Values(kInput)[0]), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Variable items with more or fewer usages than fields.

TEST(ReportDescriptorVariableItems, UsagesVersusReportCount) {
    CheckInputCaps({
        {"fewer usages than fields: the last takes the rest",
         {
             0x09, 0x30,  // Usage (X)
             0x09, 0x31,  // Usage (Y)
             0x09, 0x32,  // Usage (Z)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x05,  // Report Count (5)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {},
         {{0x01, 0x32, 0x32, 0, 0, 3}, {0x01, 0x31, 0x31, 1, 1, 1}, {0x01, 0x30, 0x30, 2, 2, 1}},
         3},
        {"more usages than fields: the extra are dropped",
         {
             0x09, 0x30,  // Usage (X)
             0x09, 0x31,  // Usage (Y)
             0x09, 0x32,  // Usage (Z)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x02,  // Report Count (2)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {},
         {{0x01, 0x31, 0x31, 0, 0, 1}, {0x01, 0x30, 0x30, 1, 1, 1}},
         2},
        {"buttons with fewer usages than fields",
         {
             0x05, 0x0D,  // Usage Page (Digitizers)
             0x09, 0x42,  // Usage (Tip Switch)
             0x09, 0x44,  // Usage (Barrel Switch)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x04,  // Report Count (4)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x0D, 0x44, 0x44, 0, 0, 3}, {0x0D, 0x42, 0x42, 1, 1, 1}},
         {},
         2},
        {"range longer than the fields: cut to them",
         {
             0x06, 0x88, 0x00,  // Usage Page (0x88)
             0x19, 0x00,        // Usage Minimum (0)
             0x2A, 0xFF, 0xFF,  // Usage Maximum (0xFFFF)
             0x75, 0x08,        // Report Size (8)
             0x95, 0x02,        // Report Count (2)
             0x81, 0x02,        // Input (Data, Variable, Absolute)
         },
         {},
         {{0x88, 0, 1, 0, 1, 1}},
         2},
        {"range after a usage: cut to the fields left, the next entry dropped",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x09, 0x07,  // Usage (7)
             0x19, 0x01,  // Usage Minimum (1)
             0x29, 0x08,  // Usage Maximum (8)
             0x09, 0x09,  // Usage (9)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x04,  // Report Count (4)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 1, 3, 0, 2, 3}, {0x09, 7, 7, 3, 3, 1}},
         {},
         4},
        {"range before a usage takes a field per usage",
         {
             0x05, 0x09,  // Usage Page (Button)
             0x19, 0x01,  // Usage Minimum (1)
             0x29, 0x03,  // Usage Maximum (3)
             0x09, 0x07,  // Usage (7)
             0x75, 0x01,  // Report Size (1)
             0x95, 0x06,  // Report Count (6)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {{0x09, 7, 7, 0, 0, 3}, {0x09, 1, 3, 1, 3, 3}},
         {},
         4},
        {"usages inside a delimiter set are ordinary usages",
         {
             0xA9, 0x01,  // Delimiter (open)
             0x09, 0x30,  // Usage (X)
             0x09, 0x31,  // Usage (Y)
             0xA9, 0x00,  // Delimiter (close)
             0x75, 0x08,  // Report Size (8)
             0x95, 0x02,  // Report Count (2)
             0x81, 0x02,  // Input (Data, Variable, Absolute)
         },
         {},
         {{0x01, 0x31, 0x31, 0, 0, 1}, {0x01, 0x30, 0x30, 1, 1, 1}},
         2},
    });
}

}  // namespace
}  // namespace korvane
