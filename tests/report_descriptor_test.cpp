#include "hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/descriptor_dump.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr auto kInput = HidReportType::Input;
constexpr auto kOutput = HidReportType::Output;
constexpr auto kFeature = HidReportType::Feature;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(const Bytes& part, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Wraps items in one application collection; Generic Desktop is the page in
// effect for the items.
Bytes InApplication(const Bytes& items) {
    return Concat({
        {
            0x05, 0x01,  // Usage Page (Generic Desktop)
            0x09, 0x02,  // Usage (Mouse)
            0xA1, 0x01,  // Collection (Application)
        },
        items,
        {0xC0},  // End Collection
    });
}

// Parses a descriptor that must hold exactly one top-level collection.
HidCollectionCaps ParseSingle(const Bytes& descriptor) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(descriptor);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error;
    EXPECT_EQ(parsed.Collections.size(), 1u);
    return parsed.Collections.empty() ? HidCollectionCaps{} : parsed.Collections.front();
}

constexpr std::pair<const char*, uint16_t HIDP_CAPS::*> kCapsFields[] = {
    {"Usage", &HIDP_CAPS::Usage},
    {"UsagePage", &HIDP_CAPS::UsagePage},
    {"InputReportByteLength", &HIDP_CAPS::InputReportByteLength},
    {"OutputReportByteLength", &HIDP_CAPS::OutputReportByteLength},
    {"FeatureReportByteLength", &HIDP_CAPS::FeatureReportByteLength},
    {"NumberLinkCollectionNodes", &HIDP_CAPS::NumberLinkCollectionNodes},
    {"NumberInputButtonCaps", &HIDP_CAPS::NumberInputButtonCaps},
    {"NumberInputValueCaps", &HIDP_CAPS::NumberInputValueCaps},
    {"NumberInputDataIndices", &HIDP_CAPS::NumberInputDataIndices},
    {"NumberOutputButtonCaps", &HIDP_CAPS::NumberOutputButtonCaps},
    {"NumberOutputValueCaps", &HIDP_CAPS::NumberOutputValueCaps},
    {"NumberOutputDataIndices", &HIDP_CAPS::NumberOutputDataIndices},
    {"NumberFeatureButtonCaps", &HIDP_CAPS::NumberFeatureButtonCaps},
    {"NumberFeatureValueCaps", &HIDP_CAPS::NumberFeatureValueCaps},
    {"NumberFeatureDataIndices", &HIDP_CAPS::NumberFeatureDataIndices},
};

void ExpectCapsEqual(const HIDP_CAPS& actual, const HIDP_CAPS& expected) {
    for (const auto& [name, field] : kCapsFields) {
        EXPECT_EQ(actual.*field, expected.*field) << name;
    }
}

// Usage page, usage span and data-index span of a capability, for comparing
// the stored order of an item's capabilities in one line each.
struct UsageAndIndices {
    uint16_t page;
    uint16_t usageMin;
    uint16_t usageMax;
    uint16_t dataIndexMin;
    uint16_t dataIndexMax;
    uint16_t reportCount;
    bool operator==(const UsageAndIndices&) const = default;
};

std::ostream& operator<<(std::ostream& os, const UsageAndIndices& u) {
    return os << "{page " << u.page << ", usage " << u.usageMin << ".." << u.usageMax << ", index "
              << u.dataIndexMin << ".." << u.dataIndexMax << ", count " << u.reportCount << "}";
}

template <typename Caps>
std::vector<UsageAndIndices> Summarize(const std::vector<Caps>& caps) {
    std::vector<UsageAndIndices> out;
    for (const Caps& c : caps) {
        out.push_back({c.UsagePage, c.Span.UsageMin, c.Span.UsageMax, c.Span.DataIndexMin,
                       c.Span.DataIndexMax, c.ReportCount});
    }
    return out;
}

// ---------------------------------------------------------------------------
// A realistic pen digitizer.

// Its items and caps are listed in its fixture's pen.caps.
const Bytes kPenDescriptor = testing::DescriptorFixture("pen");

// Every descriptor fixture parses as its .caps file says: its items, then
// each top-level collection with every capability field, or the refusal. A
// new case is a new NAME.bin; run the tests with KORVANE_WRITE_FIXTURES=1
// to write its NAME.caps, and review that before committing it.
TEST(ReportDescriptorFixtures, ParseAsTheirCapsFilesSay) {
    const std::vector<std::string> names = testing::DescriptorFixtureNames();
    ASSERT_GE(names.size(), 2u);
    const bool write = std::getenv("KORVANE_WRITE_FIXTURES") != nullptr;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string described = testing::DescribeDescriptor(testing::DescriptorFixture(name));
        const std::string capsPath = testing::DescriptorFixtureFolder() + "/" + name + ".caps";
        if (write) std::ofstream(capsPath, std::ios::binary) << described;
        std::ifstream in(capsPath, std::ios::binary);
        ASSERT_TRUE(in) << capsPath << " is missing: run with KORVANE_WRITE_FIXTURES=1 and review it";
        const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(described, expected);
    }
}

TEST(ReportDescriptorPen, Caps) {
    const HidCollectionCaps pen = ParseSingle(kPenDescriptor);
    HIDP_CAPS expected;
    expected.Usage = 0x02;
    expected.UsagePage = 0x0D;
    expected.InputReportByteLength = 8;  // ID byte + 3 + 5 + 16 + 16 + 16 bits
    expected.OutputReportByteLength = 0;
    expected.FeatureReportByteLength = 74;  // ID byte + 73 bytes of report 7
    expected.NumberLinkCollectionNodes = 2;
    expected.NumberInputButtonCaps = 3;
    expected.NumberInputValueCaps = 3;
    expected.NumberInputDataIndices = 6;
    expected.NumberFeatureValueCaps = 3;
    expected.NumberFeatureDataIndices = 3;
    ExpectCapsEqual(pen.Caps, expected);
}

TEST(ReportDescriptorPen, SwitchesAreButtonsStoredLastFirst) {
    const HidCollectionCaps pen = ParseSingle(kPenDescriptor);
    const auto& buttons = pen.Buttons(kInput);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(Summarize(buttons), (std::vector<UsageAndIndices>{
                                      {0x0D, 0x32, 0x32, 0, 0, 1},  // In Range
                                      {0x0D, 0x44, 0x44, 1, 1, 1},  // Barrel Switch
                                      {0x0D, 0x42, 0x42, 2, 2, 1},  // Tip Switch
                                  }));
    for (const HIDP_BUTTON_CAPS& b : buttons) {
        EXPECT_EQ(b.ReportID, 1);
        EXPECT_EQ(b.BitField, 0x02);
        EXPECT_EQ(b.IsAbsolute, 1);
        EXPECT_EQ(b.IsRange, 0);
        EXPECT_EQ(b.LinkCollection, 1);
        EXPECT_EQ(b.LinkUsage, 0x20);
        EXPECT_EQ(b.LinkUsagePage, 0x0D);
    }
}

TEST(ReportDescriptorPen, CoordinatesAndPressure) {
    const HidCollectionCaps pen = ParseSingle(kPenDescriptor);
    const auto& values = pen.Values(kInput);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(Summarize(values), (std::vector<UsageAndIndices>{
                                     {0x01, 0x30, 0x30, 3, 3, 1},  // X
                                     {0x01, 0x31, 0x31, 4, 4, 1},  // Y
                                     {0x0D, 0x30, 0x30, 5, 5, 1},  // Tip Pressure
                                 }));
    const HIDP_VALUE_CAPS& x = values[0];
    EXPECT_EQ(x.ReportID, 1);
    EXPECT_EQ(x.BitSize, 16);
    EXPECT_EQ(x.LogicalMin, 0);
    EXPECT_EQ(x.LogicalMax, 32767);
    EXPECT_EQ(x.PhysicalMin, 0);
    EXPECT_EQ(x.PhysicalMax, 10000);
    EXPECT_EQ(x.UnitsExp, 13);
    EXPECT_EQ(x.Units, 0x11u);
    EXPECT_EQ(x.LinkCollection, 1);
    EXPECT_EQ(x.LinkUsage, 0x20);
    EXPECT_EQ(values[1].PhysicalMax, 6000);
    const HIDP_VALUE_CAPS& pressure = values[2];
    EXPECT_EQ(pressure.LogicalMax, 4095);
    EXPECT_EQ(pressure.PhysicalMax, 0);
    EXPECT_EQ(pressure.UnitsExp, 0);
    EXPECT_EQ(pressure.Units, 0u);
}

TEST(ReportDescriptorPen, VendorFeatureReports) {
    const HidCollectionCaps pen = ParseSingle(kPenDescriptor);
    EXPECT_TRUE(pen.Buttons(kFeature).empty());
    const auto& features = pen.Values(kFeature);
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(Summarize(features), (std::vector<UsageAndIndices>{
                                       {0xFF00, 0x01, 0x01, 0, 0, 1},
                                       {0xFF00, 0x02, 0x02, 1, 1, 73},
                                       {0xFF00, 0x03, 0x03, 2, 2, 3},
                                   }));
    const uint8_t ids[] = {2, 7, 8};
    for (size_t i = 0; i < features.size(); ++i) {
        EXPECT_EQ(features[i].ReportID, ids[i]);
        EXPECT_EQ(features[i].BitSize, 8);
        EXPECT_EQ(features[i].LogicalMax, 255);
        EXPECT_EQ(features[i].LinkCollection, 0);
        EXPECT_EQ(features[i].LinkUsage, 0x02);
        EXPECT_EQ(features[i].LinkUsagePage, 0x0D);
    }
}

TEST(ReportDescriptorPen, LinkCollections) {
    const HidCollectionCaps pen = ParseSingle(kPenDescriptor);
    ASSERT_EQ(pen.LinkCollections.size(), 2u);
    EXPECT_EQ(pen.LinkCollections[0].FirstChild, 1);
    EXPECT_EQ(pen.LinkCollections[0].NumberOfChildren, 1);
    EXPECT_EQ(pen.LinkCollections[0].CollectionType, 1);
    EXPECT_EQ(pen.LinkCollections[1].Parent, 0);
    EXPECT_EQ(pen.LinkCollections[1].LinkUsage, 0x20);
    EXPECT_EQ(pen.LinkCollections[1].LinkUsagePage, 0x0D);
    EXPECT_EQ(pen.LinkCollections[1].CollectionType, 0);
}

TEST(ReportDescriptorPen, EveryTruncationIsRefused) {
    for (size_t length = 0; length < kPenDescriptor.size(); ++length) {
        SCOPED_TRACE(length);
        const std::span<const uint8_t> prefix(kPenDescriptor.data(), length);
        const ReportDescriptorParse parsed = ParseReportDescriptor(prefix);
        EXPECT_FALSE(parsed.Ok());
        EXPECT_TRUE(parsed.Collections.empty());
    }
}

// ---------------------------------------------------------------------------
// A keyboard: a variable modifier range, an LED output range and a key array.

TEST(ReportDescriptorKeyboard, ArraysRangesAndOutput) {
    const HidCollectionCaps kb = ParseSingle({
        0x05, 0x01,  // Usage Page (Generic Desktop)
        0x09, 0x06,  // Usage (Keyboard)
        0xA1, 0x01,  // Collection (Application)
        0x05, 0x07,  //   Usage Page (Keyboard)
        0x19, 0xE0,  //   Usage Minimum (Left Control)
        0x29, 0xE7,  //   Usage Maximum (Right GUI)
        0x15, 0x00,  //   Logical Minimum (0)
        0x25, 0x01,  //   Logical Maximum (1)
        0x75, 0x01,  //   Report Size (1)
        0x95, 0x08,  //   Report Count (8)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0x95, 0x01,  //   Report Count (1)
        0x75, 0x08,  //   Report Size (8)
        0x81, 0x03,  //   Input (Constant): reserved byte
        0x95, 0x05,  //   Report Count (5)
        0x75, 0x01,  //   Report Size (1)
        0x05, 0x08,  //   Usage Page (LEDs)
        0x19, 0x01,  //   Usage Minimum (1)
        0x29, 0x05,  //   Usage Maximum (5)
        0x91, 0x02,  //   Output (Data, Variable, Absolute)
        0x95, 0x01,  //   Report Count (1)
        0x75, 0x03,  //   Report Size (3)
        0x91, 0x03,  //   Output (Constant): padding
        0x95, 0x06,  //   Report Count (6)
        0x75, 0x08,  //   Report Size (8)
        0x25, 0x65,  //   Logical Maximum (101)
        0x05, 0x07,  //   Usage Page (Keyboard)
        0x19, 0x00,  //   Usage Minimum (0)
        0x29, 0x65,  //   Usage Maximum (101)
        0x81, 0x00,  //   Input (Data, Array, Absolute)
        0xC0,        // End Collection
    });
    HIDP_CAPS expected;
    expected.Usage = 0x06;
    expected.UsagePage = 0x01;
    expected.InputReportByteLength = 9;
    expected.OutputReportByteLength = 2;
    expected.NumberLinkCollectionNodes = 1;
    expected.NumberInputButtonCaps = 2;
    expected.NumberInputDataIndices = 8 + 102;
    expected.NumberOutputButtonCaps = 1;
    expected.NumberOutputDataIndices = 5;
    ExpectCapsEqual(kb.Caps, expected);

    EXPECT_EQ(Summarize(kb.Buttons(kInput)), (std::vector<UsageAndIndices>{
                                                 {0x07, 0xE0, 0xE7, 0, 7, 8},
                                                 {0x07, 0x00, 0x65, 8, 109, 6},
                                             }));
    EXPECT_EQ(Summarize(kb.Buttons(kOutput)), (std::vector<UsageAndIndices>{{0x08, 1, 5, 0, 4, 5}}));
    for (const HIDP_BUTTON_CAPS& b : kb.Buttons(kInput)) EXPECT_EQ(b.IsRange, 1);
}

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
             0x95, 0x02,                    // Report Count (2)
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
        {"8-bit variable on the button page",
         {0x05, 0x09, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
         false},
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
         0, 0, 0, 2},
        {"constant with usage 0",
         {0x09, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03},  // Usage (0), 2 bytes, Input (Constant)
         0, 0, 0, 3},
        {"constant array with a usage",
         {0x09, 0x05, 0x75, 0x08, 0x95, 0x03, 0x81, 0x01},  // Usage (5), Input (Constant, Array)
         0, 0, 0, 4},
        {"constant variable with a usage",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03},  // Usage (X), Input (Constant, Variable)
         0, 1, 1, 2},
        {"constant variable with usage 0 and a real usage",
         {0x09, 0x00, 0x09, 0x31, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03},
         0, 2, 2, 3},
        {"report count 0",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x00, 0x81, 0x02},  // Usage (X), Count 0, Input (Data)
         0, 0, 0, 1},
        {"report count 0 array",
         {0x09, 0x30, 0x75, 0x08, 0x95, 0x00, 0x81, 0x00},  // Usage (X), Count 0, Input (Array)
         0, 0, 0, 1},
        {"report size 0",
         {0x09, 0x30, 0x75, 0x00, 0x95, 0x02, 0x81, 0x02},  // Usage (X), Size 0, Input (Data)
         0, 1, 1, 1},
        {"data item with usage 0 is reported",
         {0x09, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},  // Usage (0), Input (Data)
         0, 1, 1, 2},
        {"data item without usage is reported as usage 0",
         {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},  // Input (Data), no usage
         0, 1, 1, 2},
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
         2, 0, 0},
        {"bits packed across items",
         {
             0x75, 0x03, 0x95, 0x01, 0x81, 0x03,  // 3 bits
             0x75, 0x06, 0x81, 0x03,              // 6 bits
         },
         3, 0, 0},
        {"longest report ID wins",
         {
             0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03,  // report 1: 1 byte
             0x85, 0x02, 0x95, 0x03, 0x81, 0x03,              // report 2: 3 bytes
         },
         4, 0, 0},
        {"items of one ID add up across the descriptor",
         {
             0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x03,  // report 1: 1 byte
             0x85, 0x02, 0x95, 0x02, 0x81, 0x03,              // report 2: 2 bytes
             0x85, 0x01, 0x95, 0x03, 0x81, 0x03,              // report 1: 3 more bytes
         },
         5, 0, 0},
        {"report types counted separately",
         {
             0x75, 0x08, 0x95, 0x02, 0x81, 0x03,  // 2 input bytes
             0x95, 0x04, 0x91, 0x03,              // 4 output bytes
             0x95, 0x06, 0xB1, 0x03,              // 6 feature bytes
         },
         3, 5, 7},
        {"item with no fields gives the ID byte",
         {0x75, 0x08, 0x95, 0x00, 0xB1, 0x02},
         0, 0, 1},
        {"largest report",
         {0x75, 0x08, 0x96, 0xFE, 0xFF, 0xB1, 0x03},  // 65534 bytes
         0, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(InApplication(c.items));
        EXPECT_EQ(caps.Caps.InputReportByteLength, c.input);
        EXPECT_EQ(caps.Caps.OutputReportByteLength, c.output);
        EXPECT_EQ(caps.Caps.FeatureReportByteLength, c.feature);
    }
}

// ---------------------------------------------------------------------------
// Several top-level collections.

TEST(ReportDescriptorTopLevelCollections, SeparateCapsAndInheritedGlobals) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(Bytes{
        0x05, 0x01,  // Usage Page (Generic Desktop)
        0x09, 0x02,  // Usage (Mouse)
        0xA1, 0x01,  // Collection (Application)
        0x85, 0x01,  //   Report ID (1)
        0x05, 0x09,  //   Usage Page (Button)
        0x19, 0x01,  //   Usage Minimum (1)
        0x29, 0x03,  //   Usage Maximum (3)
        0x15, 0x00,  //   Logical Minimum (0)
        0x25, 0x01,  //   Logical Maximum (1)
        0x75, 0x01,  //   Report Size (1)
        0x95, 0x03,  //   Report Count (3)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0x95, 0x05,  //   Report Count (5)
        0x81, 0x03,  //   Input (Constant)
        0xC0,        // End Collection
        0x05, 0x0C,  // Usage Page (Consumer)
        0x09, 0x01,  // Usage (Consumer Control)
        0xA1, 0x01,  // Collection (Application)
        0x09, 0xE0,  //   Usage (Volume): Report ID, logical range and count inherited
        0x75, 0x08,  //   Report Size (8)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0xC0,        // End Collection
    });
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    ASSERT_EQ(parsed.Collections.size(), 2u);

    const HidCollectionCaps& mouse = parsed.Collections[0];
    HIDP_CAPS mouseCaps;
    mouseCaps.Usage = 0x02;
    mouseCaps.UsagePage = 0x01;
    mouseCaps.InputReportByteLength = 2;  // report 1 of the other collection does not count
    mouseCaps.NumberLinkCollectionNodes = 1;
    mouseCaps.NumberInputButtonCaps = 1;
    mouseCaps.NumberInputDataIndices = 3;
    ExpectCapsEqual(mouse.Caps, mouseCaps);

    const HidCollectionCaps& consumer = parsed.Collections[1];
    HIDP_CAPS consumerCaps;
    consumerCaps.Usage = 0x01;
    consumerCaps.UsagePage = 0x0C;
    consumerCaps.InputReportByteLength = 6;
    consumerCaps.NumberLinkCollectionNodes = 1;
    consumerCaps.NumberInputValueCaps = 1;
    consumerCaps.NumberInputDataIndices = 1;
    ExpectCapsEqual(consumer.Caps, consumerCaps);

    ASSERT_EQ(consumer.Values(kInput).size(), 1u);
    const HIDP_VALUE_CAPS& volume = consumer.Values(kInput)[0];
    EXPECT_EQ(Summarize(consumer.Values(kInput)),
              (std::vector<UsageAndIndices>{{0x0C, 0xE0, 0xE0, 0, 0, 5}}));
    EXPECT_EQ(volume.ReportID, 1);
    EXPECT_EQ(volume.LogicalMin, 0);
    EXPECT_EQ(volume.LogicalMax, 1);
    EXPECT_EQ(volume.LinkCollection, 0);
    EXPECT_EQ(volume.LinkUsage, 0x01);
    EXPECT_EQ(volume.LinkUsagePage, 0x0C);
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
        {"logical min 4 bytes", {0x17, 0x00, 0x00, 0x00, 0x80}, input, logicalMin,
         std::numeric_limits<int32_t>::min()},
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

// ---------------------------------------------------------------------------
// Link collections.

TEST(ReportDescriptorLinkCollections, NestedCollections) {
    const HidCollectionCaps caps = ParseSingle({
        0x05, 0x01,  // Usage Page (Generic Desktop)
        0x09, 0x02,  // Usage (Mouse)
        0xA1, 0x01,  // Collection (Application)          node 0
        0x09, 0x01,  //   Usage (Pointer)
        0xA1, 0x00,  //   Collection (Physical)            node 1
        0x05, 0x09,  //     Usage Page (Button)
        0x09, 0x01,  //     Usage (1): the Pointer usage is not inherited
        0x15, 0x00,  //     Logical Minimum (0)
        0x25, 0x01,  //     Logical Maximum (1)
        0x75, 0x01,  //     Report Size (1)
        0x95, 0x01,  //     Report Count (1)
        0x81, 0x02,  //     Input (Data, Variable, Absolute)
        0xA1, 0x02,  //     Collection (Logical), no usage node 2
        0x09, 0x02,  //       Usage (2)
        0x81, 0x02,  //       Input (Data, Variable, Absolute)
        0xC0,        //     End Collection
        0x09, 0x05,  //     Usage (5)
        0xA1, 0x01,  //     Collection (Application)       node 3
        0x09, 0x03,  //       Usage (3)
        0x81, 0x02,  //       Input (Data, Variable, Absolute)
        0x09, 0x07,  //       Usage (7): dropped at End Collection
        0xC0,        //     End Collection
        0xC0,        //   End Collection
        0x05, 0x01,  //   Usage Page (Generic Desktop)
        0xA1, 0x00,  //   Collection (Physical), no usage  node 4
        0x09, 0x38,  //     Usage (Wheel)
        0x75, 0x08,  //     Report Size (8)
        0x81, 0x06,  //     Input (Data, Variable, Relative)
        0xC0,        //   End Collection
        0xC0,        // End Collection
    });
    struct Node {
        uint16_t usage;
        uint16_t page;
        uint16_t parent;
        uint16_t children;
        uint16_t nextSibling;
        uint16_t firstChild;
        uint8_t type;
    };
    const Node expected[] = {
        {0x02, 0x01, 0, 2, 0, 4, 1},
        {0x01, 0x01, 0, 2, 0, 3, 0},
        {0x00, 0x09, 1, 0, 0, 0, 2},
        {0x05, 0x09, 1, 0, 2, 0, 1},
        {0x00, 0x01, 0, 0, 1, 0, 0},
    };
    EXPECT_EQ(caps.Caps.NumberLinkCollectionNodes, std::size(expected));
    ASSERT_EQ(caps.LinkCollections.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const HIDP_LINK_COLLECTION_NODE& n = caps.LinkCollections[i];
        const Node& e = expected[i];
        EXPECT_EQ(n.LinkUsage, e.usage);
        EXPECT_EQ(n.LinkUsagePage, e.page);
        EXPECT_EQ(n.Parent, e.parent);
        EXPECT_EQ(n.NumberOfChildren, e.children);
        EXPECT_EQ(n.NextSibling, e.nextSibling);
        EXPECT_EQ(n.FirstChild, e.firstChild);
        EXPECT_EQ(n.CollectionType, e.type);
        EXPECT_EQ(n.IsAlias, 0);
    }

    const auto& buttons = caps.Buttons(kInput);
    EXPECT_EQ(Summarize(buttons), (std::vector<UsageAndIndices>{
                                      {0x09, 1, 1, 0, 0, 1},
                                      {0x09, 2, 2, 1, 1, 1},
                                      {0x09, 3, 3, 2, 2, 1},
                                  }));
    ASSERT_EQ(buttons.size(), 3u);
    const uint16_t buttonNodes[] = {1, 2, 3};
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        const HIDP_LINK_COLLECTION_NODE& node = caps.LinkCollections[buttonNodes[i]];
        EXPECT_EQ(buttons[i].LinkCollection, buttonNodes[i]);
        EXPECT_EQ(buttons[i].LinkUsage, node.LinkUsage);
        EXPECT_EQ(buttons[i].LinkUsagePage, node.LinkUsagePage);
    }
    ASSERT_EQ(caps.Values(kInput).size(), 1u);
    const HIDP_VALUE_CAPS& wheel = caps.Values(kInput)[0];
    EXPECT_EQ(wheel.Span.UsageMin, 0x38);
    EXPECT_EQ(wheel.Span.DataIndexMin, 3);
    EXPECT_EQ(wheel.LinkCollection, 4);
    EXPECT_EQ(wheel.LinkUsage, 0x00);
    EXPECT_EQ(wheel.LinkUsagePage, 0x01);
}

TEST(ReportDescriptorLinkCollections, CollectionTypeIsTheDataByte) {
    const HidCollectionCaps caps = ParseSingle({
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x0B, 0x01, 0x00, 0x0D, 0x00,  // Usage (Digitizers 0x01), extended
        0xA1, 0x80,        // Collection (vendor type 0x80)
        0xC0,              // End Collection
    });
    ASSERT_EQ(caps.LinkCollections.size(), 1u);
    EXPECT_EQ(caps.LinkCollections[0].CollectionType, 0x80);
    EXPECT_EQ(caps.Caps.UsagePage, 0x0D);
    EXPECT_EQ(caps.Caps.Usage, 0x01);
    EXPECT_EQ(caps.Caps.InputReportByteLength, 0);
}

// ---------------------------------------------------------------------------
// Unusual but well-formed input.

TEST(ReportDescriptorWellFormedEdges, Accepted) {
    struct Case {
        const char* name;
        Bytes descriptor;
        uint16_t inputLength;
    };
    const Case cases[] = {
        {"long item skipped",
         InApplication({
             0xFE, 0x02, 0x10, 0xAA, 0xBB,  // long item, 2 data bytes
             0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
         }),
         2},
        {"reserved item type ignored",
         InApplication({0x0D, 0xAA, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}),
         2},
        {"nesting 64 deep", Concat({Repeat({0xA1, 0x00}, 64), Repeat({0xC0}, 64)}), 0},
        {"64 pushes", Concat({Repeat({0xA4}, 64), {0xA1, 0x01, 0xC0}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(c.descriptor);
        EXPECT_EQ(caps.Caps.InputReportByteLength, c.inputLength);
    }
}

// ---------------------------------------------------------------------------
// Malformed input.

TEST(ReportDescriptorMalformed, RefusedCleanly) {
    struct Case {
        const char* name;
        Bytes descriptor;
        const char* reason;  // part of the error message
    };
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"item past the end", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x26, 0xFF}, "past the end"},
        {"4-byte item past the end", {0xA1, 0x01, 0x27, 0x01, 0x02, 0x03}, "past the end"},
        {"long item past the end", {0xA1, 0x01, 0xFE, 0x05, 0x00, 0x01, 0x02}, "past the end"},
        {"long item header past the end", {0xA1, 0x01, 0xC0, 0xFE, 0x00}, "past the end"},
        {"input outside any collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "outside any collection"},
        {"feature after the last collection", {0xA1, 0x01, 0xC0, 0xB1, 0x02}, "outside any collection"},
        {"End Collection without Collection", {0xC0}, "End Collection without Collection"},
        {"one End Collection too many", {0xA1, 0x01, 0xC0, 0xC0}, "End Collection without Collection"},
        {"collection not closed", {0xA1, 0x01, 0xA1, 0x00, 0xC0}, "not closed"},
        {"Pop without Push", {0xA1, 0x01, 0xB4, 0xC0}, "Pop without Push"},
        {"too many pushes", Concat({Repeat({0xA4}, 65), {0xA1, 0x01, 0xC0}}), "Push nested deeper"},
        {"nesting too deep", Concat({Repeat({0xA1, 0x00}, 65), Repeat({0xC0}, 65)}), "nested deeper"},
        {"no top-level collection", {0x05, 0x01, 0x09, 0x02}, "no top-level collection"},
        {"only a long item", {0xFE, 0x00, 0x00}, "no top-level collection"},
        {"report ID 0", InApplication({0x85, 0x00}), "report ID 0"},
        {"report ID above 255", InApplication({0x86, 0x00, 0x01}), "report ID 256"},
        {"report size above 65535",
         InApplication({0x77, 0x00, 0x00, 0x01, 0x00, 0x95, 0x01, 0x81, 0x03}), "report size"},
        {"report count above 65535",
         InApplication({0x75, 0x01, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x03}), "report count"},
        {"one item longer than 65535 bytes",
         InApplication({0x76, 0xFF, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x03}), "exceeds 65535 bytes"},
        {"report reaching 65536 bytes",
         InApplication({0x75, 0x08, 0x96, 0xFF, 0xFF, 0xB1, 0x03}), "exceeds 65535 bytes"},
        {"items adding up past 65535 bytes",
         InApplication({0x75, 0x08, 0x96, 0x00, 0x80, 0xB1, 0x03, 0xB1, 0x03}), "exceeds 65535 bytes"},
        {"usage range maximum below minimum",
         InApplication({0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), "below its minimum"},
        {"usage range across pages",
         InApplication({0x1B, 0x01, 0x00, 0x09, 0x00, 0x2B, 0x03, 0x00, 0x01, 0x00}), "two usage pages"},
        {"range of 65536 data indices",
         InApplication({0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00}),
         "data indices"},
        {"data indices adding up past 65535",
         InApplication({
             0x19, 0x01, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00,  // 65535 indices
             0x09, 0x01, 0x81, 0x00,                                            // one more
         }),
         "data indices"},
        {"descriptor longer than 65535 bytes",
         Concat({{0xA1, 0x01}, Repeat({0xA4, 0xB4}, 0x8000), {0xC0}}), "longer than 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportDescriptorParse parsed = ParseReportDescriptor(c.descriptor);
        EXPECT_FALSE(parsed.Ok());
        EXPECT_TRUE(parsed.Collections.empty());
        EXPECT_NE(parsed.Error.find(c.reason), std::string::npos) << parsed.Error;
    }
}

TEST(ReportDescriptorMalformed, RefusalAfterAGoodCollectionDropsIt) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(Concat({
        InApplication({0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}),
        {0xC0},  // End Collection without Collection
    }));
    EXPECT_FALSE(parsed.Ok());
    EXPECT_TRUE(parsed.Collections.empty());
}

}  // namespace
}  // namespace korvane
