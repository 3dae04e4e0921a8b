// The capability builder: how the platform's HID parser turns a main item
// into button and value capabilities (which usages each gets, their data
// indices, what they report), so that our records match the platform's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hid/bus/hid_types.h"
#include "hid/descriptor/parser_state.h"

namespace korvane::descriptor {

// What all capabilities created from one main item share.
struct ItemContext {
    const GlobalState* globals = nullptr;
    uint16_t bitField = 0;
    bool isAbsolute = false;
    bool hasNull = false;
    const HIDP_LINK_COLLECTION_NODE* link = nullptr;
    uint16_t linkIndex = 0;
    IndexSpan strings;
    IndexSpan designators;
};

// One capability of a main item before it is stored.
struct PlannedCap {
    UsageEntry usage;
    uint16_t fieldCount = 0;
    uint16_t firstDataIndex = 0;
};

// The capabilities of one planned entry of a main item.
HIDP_BUTTON_CAPS MakeButtonCaps(const ItemContext& ctx, const PlannedCap& plan);
HIDP_VALUE_CAPS MakeValueCaps(const ItemContext& ctx, const PlannedCap& plan);

// Variable item: each usage gets one field, the last entry also the fields
// left over; usages beyond the field count are dropped, and a range that
// reaches past it is cut there.
std::vector<PlannedCap> PlanVariable(const std::vector<UsageEntry>& usages, uint32_t count);

// Array item: every usage entry describes the whole array.
std::vector<PlannedCap> PlanArray(const std::vector<UsageEntry>& usages, uint32_t count);

// Per top-level collection, under construction.
struct TlcBuilder {
    HidCollectionCaps out;
    std::array<ReportBits, kHidReportTypeCount> bits;
    std::array<bool, kHidReportTypeCount> hasItems{};
    std::array<uint32_t, kHidReportTypeCount> nextDataIndex{};
};

}  // namespace korvane::descriptor
