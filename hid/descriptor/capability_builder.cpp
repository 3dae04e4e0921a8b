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

std::vector<PlannedCap> PlanVariable(const std::vector<UsageEntry>& usages, uint32_t count) {
    const size_t used = std::min<size_t>(usages.size(), count);
    if (used == 0) return {};
    std::vector<PlannedCap> plan(used);
    for (size_t i = 0; i < used; ++i) {
        plan[i].usage = usages[i];
        plan[i].fieldCount = 1;
    }
    plan.back().fieldCount = static_cast<uint16_t>(count - (used - 1));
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
