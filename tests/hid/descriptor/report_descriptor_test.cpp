// The parser as a whole: every descriptor fixture, a realistic pen and
// keyboard, several top-level collections and their link collections.
#include "hid/descriptor/report_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/descriptor_checks.h"
#include "support/descriptor_dump.h"

namespace korvane {
namespace {

using namespace korvane::testing;

// ---------------------------------------------------------------------------
// A realistic pen digitizer.

// Its items and caps are listed in its fixture's pen.caps.
const Bytes kPenDescriptor = testing::DescriptorFixture("pen");

// Every descriptor fixture parses as its .caps file says: its items, then
// each top-level collection with every capability field, or the refusal. A
// new case is a new NAME.bin; run the tests with KORVANE_WRITE_FIXTURES=1
// to write its NAME.caps, and review that before committing it. The
// windows_* fixtures hold what Windows itself made of real devices'
// descriptors: those are never rewritten from our parser.
TEST(ReportDescriptorFixtures, ParseAsTheirCapsFilesSay) {
    const std::vector<std::string> names = testing::DescriptorFixtureNames();
    ASSERT_GE(names.size(), 2u);
    const bool write = std::getenv("KORVANE_WRITE_FIXTURES") != nullptr;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string described = testing::DescribeDescriptor(testing::DescriptorFixture(name));
        const std::string capsPath = testing::DescriptorFixtureFolder() + "/" + name + ".caps";
        const bool fromWindows = name.rfind("windows_", 0) == 0;
        if (write && !fromWindows) std::ofstream(capsPath, std::ios::binary) << described;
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

// What a feature report read must bring: each report's bytes, its ID byte
// included, counted over the whole descriptor; 0 for a report not declared.
TEST(ReportDescriptorPen, FeatureReportLengthsByReportId) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(kPenDescriptor);
    ASSERT_TRUE(parsed.Ok());
    std::array<uint16_t, 256> expected{};
    expected[2] = 2;
    expected[7] = 74;
    expected[8] = 4;
    EXPECT_EQ(parsed.FeatureReportLengths, expected);

    // Report 5's items in two collections, with padding: 1 + 2 + 1 bytes;
    // an input report is no feature report.
    const Bytes split = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x95,
                         0x02, 0xB1, 0x02, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85,
                         0x05, 0x75, 0x04, 0x95, 0x02, 0xB1, 0x03, 0x85, 0x06, 0x81, 0x02, 0xC0};
    const ReportDescriptorParse two = ParseReportDescriptor(split);
    ASSERT_TRUE(two.Ok()) << two.RefusalText();
    EXPECT_EQ(two.FeatureReportLengths[5], 4);
    EXPECT_EQ(two.FeatureReportLengths[6], 0);
    EXPECT_EQ(ParseReportDescriptor(Bytes{0xC0}).FeatureReportLengths, (std::array<uint16_t, 256>{}));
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
// The keyboard of a Windows 2-in-1, whose fifth collection declares usages
// 0 to 0xFFFF over two 8-bit fields: Windows runs it, so all six
// collections are read, that one with the usages its two fields carry.

TEST(ReportDescriptorRealDevices, TwoInOneKeyboardGivesSixCollections) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(testing::DescriptorFixture("ite_8595_keyboard"));
    ASSERT_TRUE(parsed.Ok()) << parsed.RefusalText();
    std::vector<std::pair<uint16_t, uint16_t>> usages;
    for (const HidCollectionCaps& c : parsed.Collections) usages.emplace_back(c.Caps.UsagePage, c.Caps.Usage);
    EXPECT_EQ(usages, (std::vector<std::pair<uint16_t, uint16_t>>{
                          {0xFF85, 0x95}, {0x01, 0x06}, {0x0C, 0x01}, {0x01, 0x0C}, {0x88, 0x01}, {0x01, 0x80}}));
    ASSERT_EQ(parsed.Collections.size(), 6u);
    const HidCollectionCaps& vendor = parsed.Collections[4];
    EXPECT_EQ(Summarize(vendor.Values(kInput)), (std::vector<UsageAndIndices>{{0x88, 0, 1, 0, 1, 1}}));
    EXPECT_EQ(vendor.Caps.NumberInputDataIndices, 2);
    EXPECT_EQ(vendor.Caps.InputReportByteLength, 3);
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
    EXPECT_EQ(Summarize(consumer.Values(kInput)), (std::vector<UsageAndIndices>{{0x0C, 0xE0, 0xE0, 0, 0, 5}}));
    EXPECT_EQ(volume.ReportID, 1);
    EXPECT_EQ(volume.LogicalMin, 0);
    EXPECT_EQ(volume.LogicalMax, 1);
    EXPECT_EQ(volume.LinkCollection, 0);
    EXPECT_EQ(volume.LinkUsage, 0x01);
    EXPECT_EQ(volume.LinkUsagePage, 0x0C);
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
        {0x02, 0x01, 0, 2, 0, 4, 1}, {0x01, 0x01, 0, 2, 0, 3, 0}, {0x00, 0x09, 1, 0, 0, 0, 2},
        {0x05, 0x09, 1, 0, 2, 0, 1}, {0x00, 0x01, 0, 0, 1, 0, 0},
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
        0x06, 0x00, 0xFF,              // Usage Page (vendor 0xFF00)
        0x0B, 0x01, 0x00, 0x0D, 0x00,  // Usage (Digitizers 0x01), extended
        0xA1, 0x80,                    // Collection (vendor type 0x80)
        0xC0,                          // End Collection
    });
    ASSERT_EQ(caps.LinkCollections.size(), 1u);
    EXPECT_EQ(caps.LinkCollections[0].CollectionType, 0x80);
    EXPECT_EQ(caps.Caps.UsagePage, 0x0D);
    EXPECT_EQ(caps.Caps.Usage, 0x01);
    EXPECT_EQ(caps.Caps.InputReportByteLength, 0);
}

}  // namespace
}  // namespace korvane
