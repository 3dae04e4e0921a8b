/*
 * Copies what the platform's HID parser knows about one top-level collection into the records of
 * this namespace. ReadPreparsedCaps asks for the caps first, because their counts size the buffers
 * that ReadCollectionCaps then fills for buttons, values and link collections. Each platform entry
 * goes through the FromPlatform overload for its type, and the button and value overloads share
 * CopyCommonFields. The functions keep no state and do not free the preparsed data, which stays
 * the caller's.
 */
#include "hid/windows/windows_preparsed_caps.h"

// clang-format off
#include <windows.h>
// MinGW's HID headers have no C linkage guards of their own; hidsdi.h
// brings hidpi.h after what it needs.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

// The result also serves as the index into ButtonCaps and ValueCaps, so a wrong mapping would file
// capabilities under another report kind.
HidReportType ToOurType(HIDP_REPORT_TYPE type) {
    return type == HidP_Input    ? HidReportType::Input
           : type == HidP_Output ? HidReportType::Output
                                 : HidReportType::Feature;
}

// The platform's struct has the same name as ours, so the leading :: is what tells the two apart.
// Copying by field means their layouts need not match.
korvane::HIDP_CAPS FromPlatform(const ::HIDP_CAPS& c) {
    korvane::HIDP_CAPS caps;
    caps.Usage = c.Usage;
    caps.UsagePage = c.UsagePage;
    caps.InputReportByteLength = c.InputReportByteLength;
    caps.OutputReportByteLength = c.OutputReportByteLength;
    caps.FeatureReportByteLength = c.FeatureReportByteLength;
    caps.NumberLinkCollectionNodes = c.NumberLinkCollectionNodes;
    caps.NumberInputButtonCaps = c.NumberInputButtonCaps;
    caps.NumberInputValueCaps = c.NumberInputValueCaps;
    caps.NumberInputDataIndices = c.NumberInputDataIndices;
    caps.NumberOutputButtonCaps = c.NumberOutputButtonCaps;
    caps.NumberOutputValueCaps = c.NumberOutputValueCaps;
    caps.NumberOutputDataIndices = c.NumberOutputDataIndices;
    caps.NumberFeatureButtonCaps = c.NumberFeatureButtonCaps;
    caps.NumberFeatureValueCaps = c.NumberFeatureValueCaps;
    caps.NumberFeatureDataIndices = c.NumberFeatureDataIndices;
    return caps;
}

// The fields both kinds of capability share.
template <typename Ours, typename Platform>
void CopyCommonFields(Ours& ours, const Platform& c) {
    // A template because the platform's button and value structs have these field names in common
    // but no common base type.
    ours.UsagePage = c.UsagePage;
    ours.ReportID = c.ReportID;
    ours.IsAlias = c.IsAlias;
    ours.BitField = c.BitField;
    ours.LinkCollection = c.LinkCollection;
    ours.LinkUsage = c.LinkUsage;
    ours.LinkUsagePage = c.LinkUsagePage;
    ours.IsRange = c.IsRange;
    ours.IsStringRange = c.IsStringRange;
    ours.IsDesignatorRange = c.IsDesignatorRange;
    ours.IsAbsolute = c.IsAbsolute;
    // Our span holds Min == Max for a capability that is no range.
    if (c.IsRange) {
        // Range and NotRange overlay each other in a union. For a single usage the place of
        // UsageMax holds a reserved word, so IsRange has to be tested before either view is read.
        ours.Span.UsageMin = c.Range.UsageMin;
        ours.Span.UsageMax = c.Range.UsageMax;
        ours.Span.DataIndexMin = c.Range.DataIndexMin;
        ours.Span.DataIndexMax = c.Range.DataIndexMax;
    } else {
        ours.Span.UsageMin = ours.Span.UsageMax = c.NotRange.Usage;
        ours.Span.DataIndexMin = ours.Span.DataIndexMax = c.NotRange.DataIndex;
    }
    // Strings and designators have flags of their own, independent of IsRange. Usages 1 to 3 with
    // the single string index 4 give UsageMin 1, UsageMax 3 and StringMin = StringMax = 4.
    if (c.IsStringRange) {
        ours.Span.StringMin = c.Range.StringMin;
        ours.Span.StringMax = c.Range.StringMax;
    } else {
        ours.Span.StringMin = ours.Span.StringMax = c.NotRange.StringIndex;
    }
    if (c.IsDesignatorRange) {
        ours.Span.DesignatorMin = c.Range.DesignatorMin;
        ours.Span.DesignatorMax = c.Range.DesignatorMax;
    } else {
        ours.Span.DesignatorMin = ours.Span.DesignatorMax = c.NotRange.DesignatorIndex;
    }
}

korvane::HIDP_BUTTON_CAPS FromPlatform(const ::HIDP_BUTTON_CAPS& c) {
    korvane::HIDP_BUTTON_CAPS caps;
    CopyCommonFields(caps, c);
    // Newer SDKs name the low half of MinGW's first reserved word ReportCount.
    caps.ReportCount = static_cast<uint16_t>(c.Reserved[0] & 0xFFFF);
    return caps;
}

// Unlike the button struct, this one names ReportCount itself. UnitsExp is unsigned on the
// platform's side, and the cast brings back its sign: 0xFFFFFFFF becomes -1.
korvane::HIDP_VALUE_CAPS FromPlatform(const ::HIDP_VALUE_CAPS& c) {
    korvane::HIDP_VALUE_CAPS caps;
    CopyCommonFields(caps, c);
    caps.HasNull = c.HasNull;
    caps.BitSize = c.BitSize;
    caps.ReportCount = c.ReportCount;
    caps.UnitsExp = static_cast<int32_t>(c.UnitsExp);
    caps.Units = c.Units;
    caps.LogicalMin = c.LogicalMin;
    caps.LogicalMax = c.LogicalMax;
    caps.PhysicalMin = c.PhysicalMin;
    caps.PhysicalMax = c.PhysicalMax;
    return caps;
}

// Parent, NextSibling and FirstChild are indices into the node array, so the copied nodes must
// keep the platform's order.
korvane::HIDP_LINK_COLLECTION_NODE FromPlatform(const ::HIDP_LINK_COLLECTION_NODE& c) {
    korvane::HIDP_LINK_COLLECTION_NODE node;
    node.LinkUsage = c.LinkUsage;
    node.LinkUsagePage = c.LinkUsagePage;
    node.Parent = c.Parent;
    node.NumberOfChildren = c.NumberOfChildren;
    node.NextSibling = c.NextSibling;
    node.FirstChild = c.FirstChild;
    node.CollectionType = static_cast<uint8_t>(c.CollectionType);
    node.IsAlias = static_cast<uint8_t>(c.IsAlias);
    return node;
}

// Every capability array of a collection, as many entries as the platform
// returns of the number its caps announce.
HidCollectionCaps ReadCollectionCaps(PHIDP_PREPARSED_DATA preparsed, const ::HIDP_CAPS& caps) {
    HidCollectionCaps result;
    result.Caps = FromPlatform(caps);
    const struct {
        HIDP_REPORT_TYPE type;
        USHORT buttons;
        USHORT values;
    } kinds[] = {
        {HidP_Input, caps.NumberInputButtonCaps, caps.NumberInputValueCaps},
        {HidP_Output, caps.NumberOutputButtonCaps, caps.NumberOutputValueCaps},
        {HidP_Feature, caps.NumberFeatureButtonCaps, caps.NumberFeatureValueCaps},
    };
    for (const auto& kind : kinds) {
        const auto t = static_cast<size_t>(ToOurType(kind.type));
        // The announced number sizes the buffer and goes in as its capacity; the call then
        // overwrites count with the number of entries it returned.
        std::vector<::HIDP_BUTTON_CAPS> buttons(kind.buttons);
        USHORT count = kind.buttons;
        if (count > 0 && HidP_GetButtonCaps(kind.type, buttons.data(), &count, preparsed) == HIDP_STATUS_SUCCESS) {
            // The smaller of the two counts keeps the loop inside the buffer whatever the call
            // wrote to count.
            for (USHORT i = 0; i < std::min(count, kind.buttons); ++i)
                result.ButtonCaps[t].push_back(FromPlatform(buttons[i]));
        }
        std::vector<::HIDP_VALUE_CAPS> values(kind.values);
        // Set again because the button call may have changed it.
        count = kind.values;
        if (count > 0 && HidP_GetValueCaps(kind.type, values.data(), &count, preparsed) == HIDP_STATUS_SUCCESS) {
            for (USHORT i = 0; i < std::min(count, kind.values); ++i)
                result.ValueCaps[t].push_back(FromPlatform(values[i]));
        }
    }
    std::vector<::HIDP_LINK_COLLECTION_NODE> nodes(caps.NumberLinkCollectionNodes);
    ULONG nodeCount = caps.NumberLinkCollectionNodes;
    // As with the arrays above, a count of zero skips the call and a failure leaves the list empty
    // without giving up the rest.
    if (nodeCount > 0 && HidP_GetLinkCollectionNodes(nodes.data(), &nodeCount, preparsed) == HIDP_STATUS_SUCCESS) {
        for (ULONG i = 0; i < std::min<ULONG>(nodeCount, nodes.size()); ++i) {
            result.LinkCollections.push_back(FromPlatform(nodes[i]));
        }
    }
    return result;
}

}  // namespace

std::optional<HidCollectionCaps> ReadPreparsedCaps(PHIDP_PREPARSED_DATA preparsed) {
    ::HIDP_CAPS caps{};
    // Only a failure here yields nothing. A later array that cannot be read is just left empty, so
    // callers should go by the size of each list, not by the number in Caps.
    if (HidP_GetCaps(preparsed, &caps) != HIDP_STATUS_SUCCESS) return std::nullopt;
    return ReadCollectionCaps(preparsed, caps);
}

}  // namespace korvane
