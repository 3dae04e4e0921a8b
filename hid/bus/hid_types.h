// The capability records of one HID top-level collection, as the digitizer
// service tool sees them. Field names follow the HID capability model so the
// capability report can print them by name.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

enum class HidReportType : int { Input = 0, Output = 1, Feature = 2 };
inline constexpr int kHidReportTypeCount = 3;

struct HIDP_CAPS {
    uint16_t Usage = 0;
    uint16_t UsagePage = 0;
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
    uint16_t NumberLinkCollectionNodes = 0;
    uint16_t NumberInputButtonCaps = 0;
    uint16_t NumberInputValueCaps = 0;
    uint16_t NumberInputDataIndices = 0;
    uint16_t NumberOutputButtonCaps = 0;
    uint16_t NumberOutputValueCaps = 0;
    uint16_t NumberOutputDataIndices = 0;
    uint16_t NumberFeatureButtonCaps = 0;
    uint16_t NumberFeatureValueCaps = 0;
    uint16_t NumberFeatureDataIndices = 0;
};

// Usage, string, designator and data-index span of one capability. For a
// capability that is not a range, Min == Max (the single usage / index).
struct HidCapsSpan {
    uint16_t UsageMin = 0;
    uint16_t UsageMax = 0;
    uint16_t StringMin = 0;
    uint16_t StringMax = 0;
    uint16_t DesignatorMin = 0;
    uint16_t DesignatorMax = 0;
    uint16_t DataIndexMin = 0;
    uint16_t DataIndexMax = 0;
};

struct HIDP_BUTTON_CAPS {
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    uint8_t IsAlias = 0;
    uint16_t BitField = 0;
    uint16_t LinkCollection = 0;
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    uint8_t IsRange = 0;
    uint8_t IsStringRange = 0;
    uint8_t IsDesignatorRange = 0;
    uint8_t IsAbsolute = 0;
    uint16_t ReportCount = 0;
    HidCapsSpan Span;
};

struct HIDP_VALUE_CAPS {
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    uint8_t IsAlias = 0;
    uint16_t BitField = 0;
    uint16_t LinkCollection = 0;
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    uint8_t IsRange = 0;
    uint8_t IsStringRange = 0;
    uint8_t IsDesignatorRange = 0;
    uint8_t IsAbsolute = 0;
    uint8_t HasNull = 0;
    uint16_t BitSize = 0;
    uint16_t ReportCount = 0;
    int32_t UnitsExp = 0;
    uint32_t Units = 0;
    int32_t LogicalMin = 0;
    int32_t LogicalMax = 0;
    int32_t PhysicalMin = 0;
    int32_t PhysicalMax = 0;
    HidCapsSpan Span;
};

struct HIDP_LINK_COLLECTION_NODE {
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    uint16_t Parent = 0;
    uint16_t NumberOfChildren = 0;
    uint16_t NextSibling = 0;
    uint16_t FirstChild = 0;
    uint8_t CollectionType = 0;
    uint8_t IsAlias = 0;
};

struct HIDD_ATTRIBUTES {
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

// Everything learned about one top-level collection: what the HID layer
// hands out as "preparsed data".
struct HidCollectionCaps {
    HIDP_CAPS Caps;
    std::vector<HIDP_BUTTON_CAPS> ButtonCaps[kHidReportTypeCount];
    std::vector<HIDP_VALUE_CAPS> ValueCaps[kHidReportTypeCount];
    std::vector<HIDP_LINK_COLLECTION_NODE> LinkCollections;

    const std::vector<HIDP_BUTTON_CAPS>& Buttons(HidReportType t) const { return ButtonCaps[static_cast<int>(t)]; }
    const std::vector<HIDP_VALUE_CAPS>& Values(HidReportType t) const { return ValueCaps[static_cast<int>(t)]; }
};

}  // namespace korvane
