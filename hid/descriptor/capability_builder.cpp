#include "hid/descriptor/capability_builder.h"

namespace korvane::descriptor {

namespace {

template <typename Caps>
void FillSharedFields(Caps& caps, const ItemContext& ctx, const PlannedCap& plan) {
    caps.UsagePage = plan.usage.Page();
    caps.ReportID = ctx.globals->reportId;
    caps.IsAlias = 0;
    caps.BitField = ctx.bitField;
    caps.LinkCollection = ctx.linkIndex;
    caps.LinkUsage = ctx.link->LinkUsage;
    caps.LinkUsagePage = ctx.link->LinkUsagePage;
    caps.IsRange = plan.usage.isRange;
    caps.IsStringRange = ctx.strings.isRange;
    caps.IsDesignatorRange = ctx.designators.isRange;
    caps.IsAbsolute = ctx.isAbsolute;
    caps.Span.UsageMin = plan.usage.Min();
    caps.Span.UsageMax = plan.usage.Max();
    caps.Span.StringMin = ctx.strings.min;
    caps.Span.StringMax = ctx.strings.max;
    caps.Span.DesignatorMin = ctx.designators.min;
    caps.Span.DesignatorMax = ctx.designators.max;
    caps.Span.DataIndexMin = plan.firstDataIndex;
    caps.Span.DataIndexMax = static_cast<uint16_t>(plan.firstDataIndex + plan.usage.Count() - 1);
}

}  // namespace

HIDP_BUTTON_CAPS MakeButtonCaps(const ItemContext& ctx, const PlannedCap& plan) {
    HIDP_BUTTON_CAPS caps;
    FillSharedFields(caps, ctx, plan);
    caps.ReportCount = plan.fieldCount;
    return caps;
}

HIDP_VALUE_CAPS MakeValueCaps(const ItemContext& ctx, const PlannedCap& plan) {
    const GlobalState& g = *ctx.globals;
    HIDP_VALUE_CAPS caps;
    FillSharedFields(caps, ctx, plan);
    caps.HasNull = ctx.hasNull;
    caps.BitSize = static_cast<uint16_t>(g.reportSize);
    // A range capability reports a single field whatever the item's count.
    caps.ReportCount = plan.usage.isRange ? 1 : plan.fieldCount;
    caps.UnitsExp = g.unitExponent;
    caps.Units = g.unit;
    caps.LogicalMin = g.logicalMin;
    caps.LogicalMax = g.logicalMax;
    caps.PhysicalMin = g.physicalMin;
    caps.PhysicalMax = g.physicalMax;
    return caps;
}

// The item's fields are handed to its usages one field per usage, in
// declaration order (a range entry counts as its usages):
// - usages left over when the fields run out are dropped: a whole entry
//   (R-ITEM-3.1, seen on Windows: 27 usages over 26 fields give 26
//   capabilities), and likewise the part of a range past the last field, so
//   a range is cut to the fields it gets. A keyboard that Windows runs
//   declares Usage Minimum 0, Usage Maximum 0xFFFF over two 8-bit fields;
//   its capability covers usages 0 and 1, with two data indices (R-DI-1);
// - fields left over when the usages run out go to the last entry, a range
//   or a single usage (R-ITEM-3.2 and 3.3, seen on Windows: buttons 1 to 3
//   over 8 fields make one capability with 3 data indices).
std::vector<PlannedCap> PlanVariable(const std::vector<UsageEntry>& usages, uint32_t count) {
    std::vector<PlannedCap> plan;
    uint32_t fieldsLeft = count;
    for (const UsageEntry& entry : usages) {
        if (fieldsLeft == 0) break;
        PlannedCap& cap = plan.emplace_back();
        cap.usage = entry;
        const uint32_t fields = std::min(entry.Count(), fieldsLeft);
        cap.usage.last = entry.first + fields - 1;
        cap.fieldCount = static_cast<uint16_t>(fields);
        fieldsLeft -= fields;
    }
    if (!plan.empty()) plan.back().fieldCount = static_cast<uint16_t>(plan.back().fieldCount + fieldsLeft);
    return plan;
}

std::vector<PlannedCap> PlanArray(const std::vector<UsageEntry>& usages, uint32_t count) {
    std::vector<PlannedCap> plan(usages.size());
    for (size_t i = 0; i < usages.size(); ++i) {
        plan[i].usage = usages[i];
        plan[i].fieldCount = static_cast<uint16_t>(count);
    }
    return plan;
}

}  // namespace korvane::descriptor
