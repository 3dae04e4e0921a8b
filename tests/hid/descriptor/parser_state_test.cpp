// The parser's state between main items: report lengths per report ID,
// the locals a main item consumes, and the globals Push and Pop keep.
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
// Report byte lengths and report IDs.

TEST(ReportDescriptorReportLengths, PerTypeAndPerReportId) {
    struct Case {
        const char* name;
        Bytes items;
        uint16_t input;
        uint16_t output;
        uint16_t feature;
    };
    const Case cases[] = {
        {"ID byte counted without report IDs",
         {0x75, 0x08, 0x95, 0x01, 0x81, 0x03},  // one byte of input
         2,
         0,
         0},
        {"bits packed across items",
         {
             0x75, 0x03, 0x95, 0x01, 0x81, 0x03,  // 3 bits
             0x75, 0x06, 0x81, 0x03,              // 6 bits
         },
         3,
         0,
         0},
        {"longest report ID wins",
         {
             0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03,  // report 1: 1 byte
             0x85, 0x02, 0x95, 0x03, 0x81, 0x03,              // report 2: 3 bytes
         },
         4,
         0,
         0},
        {"items of one ID add up across the descriptor",
         {
             0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03,  // report 1: 1 byte
             0x85, 0x02, 0x95, 0x02, 0x81, 0x03,              // report 2: 2 bytes
             0x85, 0x01, 0x95, 0x03, 0x81, 0x03,              // report 1: 3 more bytes
         },
         5,
         0,
         0},
        {"report types counted separately",
         {
             0x75, 0x08, 0x95, 0x02, 0x81, 0x03,  // 2 input bytes
             0x95, 0x04, 0x91, 0x03,              // 4 output bytes
             0x95, 0x06, 0xB1, 0x03,              // 6 feature bytes
         },
         3,
         5,
         7},
        {"item with no fields gives the ID byte", {0x75, 0x08, 0x95, 0x00, 0xB1, 0x02}, 0, 0, 1},
        {"largest report",
         {0x75, 0x08, 0x96, 0xFE, 0xFF, 0xB1, 0x03},  // 65534 bytes
         0,
         0,
         0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(c.items));
        EXPECT_EQ(caps.Caps.InputReportByteLength, c.input);
        EXPECT_EQ(caps.Caps.OutputReportByteLength, c.output);
        EXPECT_EQ(caps.Caps.FeatureReportByteLength, c.feature);
    }
}

// State between main items: string and designator indices, and Push/Pop.

TEST(ReportDescriptorValueFields, StringAndDesignatorIndices) {
    const HidCollectionCaps caps = ParseSingle(InApplication({
        0x79, 0x05,  // String Index (5)
        0x39, 0x03,  // Designator Index (3)
        0x09, 0x30,  // Usage (X)
        0x09, 0x31,  // Usage (Y)
        0x75, 0x08,  // Report Size (8)
        0x95, 0x02,  // Report Count (2)
        0x81, 0x02,  // Input (Data, Variable, Absolute)
        0x89, 0x02,  // String Minimum (2)
        0x99, 0x04,  // String Maximum (4)
        0x49, 0x01,  // Designator Minimum (1)
        0x59, 0x06,  // Designator Maximum (6)
        0x09, 0x32,  // Usage (Z)
        0x95, 0x01,  // Report Count (1)
        0x81, 0x02,  // Input (Data, Variable, Absolute)
        0x09, 0x33,  // Usage (Rx): no string or designator of its own
        0x81, 0x02,  // Input (Data, Variable, Absolute)
    }));
    struct Expected {
        uint16_t usage;
        uint8_t stringRange;
        uint16_t stringMin;
        uint16_t stringMax;
        uint8_t designatorRange;
        uint16_t designatorMin;
        uint16_t designatorMax;
    };
    const Expected expected[] = {
        {0x31, 0, 5, 5, 0, 3, 3},
        {0x30, 0, 5, 5, 0, 3, 3},
        {0x32, 1, 2, 4, 1, 1, 6},
        {0x33, 0, 0, 0, 0, 0, 0},
    };
    const auto& values = caps.Values(kInput);
    ASSERT_EQ(values.size(), std::size(expected));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(values[i].Span.UsageMin, e.usage);
        EXPECT_EQ(values[i].IsStringRange, e.stringRange);
        EXPECT_EQ(values[i].Span.StringMin, e.stringMin);
        EXPECT_EQ(values[i].Span.StringMax, e.stringMax);
        EXPECT_EQ(values[i].IsDesignatorRange, e.designatorRange);
        EXPECT_EQ(values[i].Span.DesignatorMin, e.designatorMin);
        EXPECT_EQ(values[i].Span.DesignatorMax, e.designatorMax);
    }
}

TEST(ReportDescriptorValueFields, PushAndPopRestoreGlobals) {
    const HidCollectionCaps caps = ParseSingle(InApplication({
        0x85, 0x01,  // Report ID (1)
        0x75, 0x08,  // Report Size (8)
        0x95, 0x01,  // Report Count (1)
        0xA4,        // Push
        0x85, 0x02,  //   Report ID (2)
        0x75, 0x10,  //   Report Size (16)
        0x05, 0x09,  //   Usage Page (Button)
        0x09, 0x01,  //   Usage (1)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0xB4,        // Pop
        0x09, 0x30,  // Usage (X): Generic Desktop again
        0x81, 0x02,  // Input (Data, Variable, Absolute)
    }));
    const auto& values = caps.Values(kInput);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].UsagePage, 0x09);
    EXPECT_EQ(values[0].ReportID, 2);
    EXPECT_EQ(values[0].BitSize, 16);
    EXPECT_EQ(values[1].UsagePage, 0x01);
    EXPECT_EQ(values[1].ReportID, 1);
    EXPECT_EQ(values[1].BitSize, 8);
    EXPECT_EQ(caps.Caps.InputReportByteLength, 3);  // report 2: ID byte + 2 bytes
}

}  // namespace
}  // namespace korvane
