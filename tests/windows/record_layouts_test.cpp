// The records Korvane hands to the system's HID class and SetupAPI calls,
// and the ones it declares itself (hid_parser_entry.h), laid out as the
// system lays them out: the size and every field's offset on i686 and on
// x86-64, as the system's headers define them (the SDK's hidsdi.h, hidpi.h
// and setupapi.h, which MinGW's follow; the driver kit's hidpddi.h, which
// MinGW lacks). A record a word off passes every test on one width and
// corrupts the caller's memory on the other; SetupAPI's records are packed
// to 1 byte on i686, so their size fields are 28 and 5 there, 32 and 8 on
// x86-64. The offsets are checked when this file compiles, so a build of
// either width fails on a record that is not the system's, also where its
// programs cannot run; the bit fields, which have no offsets, at run time.
#include <windows.h>
// clang-format off
#include <setupapi.h>
// MinGW's HID headers have no C linkage guards of their own.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "windows/hid_parser_entry.h"

namespace korvane {
namespace {

constexpr bool kI686 = sizeof(void*) == 4;
static_assert(kI686 || sizeof(void*) == 8);

// The system's value on this build's width.
constexpr size_t On(size_t i686, size_t x86_64) { return kI686 ? i686 : x86_64; }

#define KORVANE_SIZE(Record, i686, x86_64) \
    static_assert(sizeof(Record) == On(i686, x86_64), "the size of " #Record " is not the system's")
#define KORVANE_AT(Record, field, i686, x86_64) \
    static_assert(offsetof(Record, field) == On(i686, x86_64), #Record "." #field " is not where the system has it")

// SetupDiEnumDeviceInterfaces' interface record.
KORVANE_SIZE(SP_DEVICE_INTERFACE_DATA, 28, 32);
KORVANE_AT(SP_DEVICE_INTERFACE_DATA, cbSize, 0, 0);
KORVANE_AT(SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid, 4, 4);
KORVANE_AT(SP_DEVICE_INTERFACE_DATA, Flags, 20, 20);
KORVANE_AT(SP_DEVICE_INTERFACE_DATA, Reserved, 24, 24);

// SetupDiGetDeviceInterfaceDetailA's detail record: its size field is the
// fixed part's size, the path running on past it.
KORVANE_SIZE(SP_DEVICE_INTERFACE_DETAIL_DATA_A, 5, 8);
KORVANE_AT(SP_DEVICE_INTERFACE_DETAIL_DATA_A, cbSize, 0, 0);
KORVANE_AT(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath, 4, 4);

// The device node the detail call fills in beside it.
KORVANE_SIZE(SP_DEVINFO_DATA, 28, 32);
KORVANE_AT(SP_DEVINFO_DATA, cbSize, 0, 0);
KORVANE_AT(SP_DEVINFO_DATA, ClassGuid, 4, 4);
KORVANE_AT(SP_DEVINFO_DATA, DevInst, 20, 20);
KORVANE_AT(SP_DEVINFO_DATA, Reserved, 24, 24);

KORVANE_SIZE(HIDD_ATTRIBUTES, 12, 12);
KORVANE_AT(HIDD_ATTRIBUTES, Size, 0, 0);
KORVANE_AT(HIDD_ATTRIBUTES, VendorID, 4, 4);
KORVANE_AT(HIDD_ATTRIBUTES, ProductID, 6, 6);
KORVANE_AT(HIDD_ATTRIBUTES, VersionNumber, 8, 8);

KORVANE_SIZE(HIDP_CAPS, 64, 64);
KORVANE_AT(HIDP_CAPS, Usage, 0, 0);
KORVANE_AT(HIDP_CAPS, UsagePage, 2, 2);
KORVANE_AT(HIDP_CAPS, InputReportByteLength, 4, 4);
KORVANE_AT(HIDP_CAPS, OutputReportByteLength, 6, 6);
KORVANE_AT(HIDP_CAPS, FeatureReportByteLength, 8, 8);
KORVANE_AT(HIDP_CAPS, Reserved, 10, 10);
KORVANE_AT(HIDP_CAPS, NumberLinkCollectionNodes, 44, 44);
KORVANE_AT(HIDP_CAPS, NumberInputButtonCaps, 46, 46);
KORVANE_AT(HIDP_CAPS, NumberInputValueCaps, 48, 48);
KORVANE_AT(HIDP_CAPS, NumberInputDataIndices, 50, 50);
KORVANE_AT(HIDP_CAPS, NumberOutputButtonCaps, 52, 52);
KORVANE_AT(HIDP_CAPS, NumberOutputValueCaps, 54, 54);
KORVANE_AT(HIDP_CAPS, NumberOutputDataIndices, 56, 56);
KORVANE_AT(HIDP_CAPS, NumberFeatureButtonCaps, 58, 58);
KORVANE_AT(HIDP_CAPS, NumberFeatureValueCaps, 60, 60);
KORVANE_AT(HIDP_CAPS, NumberFeatureDataIndices, 62, 62);

// The fields a button and a value capability share, and the union of a
// range and a single usage at their end.
#define KORVANE_CAPABILITY_FIELDS(Record)                 \
    KORVANE_AT(Record, UsagePage, 0, 0);                  \
    KORVANE_AT(Record, ReportID, 2, 2);                   \
    KORVANE_AT(Record, IsAlias, 3, 3);                    \
    KORVANE_AT(Record, BitField, 4, 4);                   \
    KORVANE_AT(Record, LinkCollection, 6, 6);             \
    KORVANE_AT(Record, LinkUsage, 8, 8);                  \
    KORVANE_AT(Record, LinkUsagePage, 10, 10);            \
    KORVANE_AT(Record, IsRange, 12, 12);                  \
    KORVANE_AT(Record, IsStringRange, 13, 13);            \
    KORVANE_AT(Record, IsDesignatorRange, 14, 14);        \
    KORVANE_AT(Record, IsAbsolute, 15, 15);               \
    KORVANE_AT(Record, Range.UsageMin, 56, 56);           \
    KORVANE_AT(Record, Range.UsageMax, 58, 58);           \
    KORVANE_AT(Record, Range.StringMin, 60, 60);          \
    KORVANE_AT(Record, Range.StringMax, 62, 62);          \
    KORVANE_AT(Record, Range.DesignatorMin, 64, 64);      \
    KORVANE_AT(Record, Range.DesignatorMax, 66, 66);      \
    KORVANE_AT(Record, Range.DataIndexMin, 68, 68);       \
    KORVANE_AT(Record, Range.DataIndexMax, 70, 70);       \
    KORVANE_AT(Record, NotRange.Usage, 56, 56);           \
    KORVANE_AT(Record, NotRange.StringIndex, 60, 60);     \
    KORVANE_AT(Record, NotRange.DesignatorIndex, 64, 64); \
    KORVANE_AT(Record, NotRange.DataIndex, 68, 68)

KORVANE_SIZE(HIDP_BUTTON_CAPS, 72, 72);
KORVANE_CAPABILITY_FIELDS(HIDP_BUTTON_CAPS);
// Newer SDKs name its low half ReportCount, which Korvane reads.
KORVANE_AT(HIDP_BUTTON_CAPS, Reserved, 16, 16);

KORVANE_SIZE(HIDP_VALUE_CAPS, 72, 72);
KORVANE_CAPABILITY_FIELDS(HIDP_VALUE_CAPS);
KORVANE_AT(HIDP_VALUE_CAPS, HasNull, 16, 16);
KORVANE_AT(HIDP_VALUE_CAPS, BitSize, 18, 18);
KORVANE_AT(HIDP_VALUE_CAPS, ReportCount, 20, 20);
KORVANE_AT(HIDP_VALUE_CAPS, UnitsExp, 32, 32);
KORVANE_AT(HIDP_VALUE_CAPS, Units, 36, 36);
KORVANE_AT(HIDP_VALUE_CAPS, LogicalMin, 40, 40);
KORVANE_AT(HIDP_VALUE_CAPS, LogicalMax, 44, 44);
KORVANE_AT(HIDP_VALUE_CAPS, PhysicalMin, 48, 48);
KORVANE_AT(HIDP_VALUE_CAPS, PhysicalMax, 52, 52);

// CollectionType and IsAlias are bit fields of the ULONG at 12 (below).
KORVANE_SIZE(HIDP_LINK_COLLECTION_NODE, 20, 24);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, LinkUsage, 0, 0);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, LinkUsagePage, 2, 2);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, Parent, 4, 4);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, NumberOfChildren, 6, 6);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, NextSibling, 8, 8);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, FirstChild, 10, 10);
KORVANE_AT(HIDP_LINK_COLLECTION_NODE, UserContext, 16, 16);

// The parser's records, declared by us.
KORVANE_SIZE(testing::CollectionDesc, 32, 40);
KORVANE_AT(testing::CollectionDesc, UsagePage, 0, 0);
KORVANE_AT(testing::CollectionDesc, Usage, 2, 2);
KORVANE_AT(testing::CollectionDesc, CollectionNumber, 4, 4);
KORVANE_AT(testing::CollectionDesc, Reserved, 5, 5);
KORVANE_AT(testing::CollectionDesc, InputLength, 20, 20);
KORVANE_AT(testing::CollectionDesc, OutputLength, 22, 22);
KORVANE_AT(testing::CollectionDesc, FeatureLength, 24, 24);
KORVANE_AT(testing::CollectionDesc, PreparsedDataLength, 26, 26);
KORVANE_AT(testing::CollectionDesc, PreparsedData, 28, 32);

KORVANE_SIZE(testing::ReportIds, 8, 8);
KORVANE_AT(testing::ReportIds, ReportID, 0, 0);
KORVANE_AT(testing::ReportIds, CollectionNumber, 1, 1);
KORVANE_AT(testing::ReportIds, InputLength, 2, 2);
KORVANE_AT(testing::ReportIds, OutputLength, 4, 4);
KORVANE_AT(testing::ReportIds, FeatureLength, 6, 6);

KORVANE_SIZE(testing::DeviceDesc, 48, 64);
KORVANE_AT(testing::DeviceDesc, Collections, 0, 0);
KORVANE_AT(testing::DeviceDesc, CollectionCount, 4, 8);
KORVANE_AT(testing::DeviceDesc, ReportIDs, 8, 16);
KORVANE_AT(testing::DeviceDesc, ReportIdCount, 12, 24);
KORVANE_AT(testing::DeviceDesc, BreakOffset, 16, 28);
KORVANE_AT(testing::DeviceDesc, ErrorCode, 20, 32);
KORVANE_AT(testing::DeviceDesc, Args, 24, 36);

#undef KORVANE_CAPABILITY_FIELDS
#undef KORVANE_AT
#undef KORVANE_SIZE

// The link collection node's bit fields, as the system packs them into
// the ULONG at offset 12: CollectionType its low 8 bits, IsAlias bit 8.
TEST(RecordLayouts, ALinkCollectionNodesBitFieldsAreTheSystems) {
    HIDP_LINK_COLLECTION_NODE node{};
    node.CollectionType = 0xA5;
    node.IsAlias = 1;
    ULONG word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&node) + 12, sizeof word);
    EXPECT_EQ(word, 0x1A5u);
}

}  // namespace
}  // namespace korvane
