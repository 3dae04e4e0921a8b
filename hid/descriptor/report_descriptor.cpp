// Report-descriptor parser. Produces, for each top-level collection, the
// capability records the platform's HID parser derives from the same bytes,
// and refuses malformed descriptors. The bytes come from the device, so every
// count read from them is bounded before it is used and nothing loops over a
// value read from the data.
#include "hid/descriptor/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "hid/descriptor/capability_builder.h"
#include "hid/descriptor/items.h"
#include "hid/descriptor/parser_state.h"

namespace korvane {

namespace {

using namespace descriptor;

// ---- Parser --------------------------------------------------------------

class Parser {
public:
    std::vector<HidCollectionCaps> Run(std::span<const uint8_t> descriptor) {
        if (descriptor.empty()) Refuse("empty descriptor");
        if (descriptor.size() > kMaxDescriptorBytes) {
            Refuse("descriptor longer than 65535 bytes");
        }
        ItemReader reader(descriptor);
        while (const std::optional<Item> item = reader.Next()) {
            Handle(*item);
        }
        if (!open_.empty()) Refuse("collection not closed at the end of the descriptor");
        if (done_.empty()) Refuse("no top-level collection");
        return std::move(done_);
    }

    // After Run: the bytes of each feature report, 0 where none is declared.
    std::array<uint16_t, kReportIdSlots> FeatureReportLengths() const {
        std::array<uint16_t, kReportIdSlots> lengths{};
        for (size_t id = 0; id < kReportIdSlots; ++id) {
            if (!featureDeclared_[id]) continue;
            lengths[id] = static_cast<uint16_t>(std::min(1 + (featureBits_[id] + 7) / 8, kMax16));
        }
        return lengths;
    }

private:
    void Handle(const Item& item) {
        switch (item.type) {
            case ItemType::Main: HandleMain(item); break;
            case ItemType::Global: HandleGlobal(item); break;
            case ItemType::Local: HandleLocal(item); break;
            case ItemType::Reserved: break;  // no meaning assigned; ignored
        }
    }

    void HandleMain(const Item& item) {
        switch (item.tag) {
            case main_tag::kInput: AddDataItem(item, HidReportType::Input); break;
            case main_tag::kOutput: AddDataItem(item, HidReportType::Output); break;
            case main_tag::kFeature: AddDataItem(item, HidReportType::Feature); break;
            case main_tag::kCollection: OpenCollection(item); break;
            case main_tag::kEndCollection: CloseCollection(item); break;
            default: locals_.Take(nullptr, nullptr); break;  // reserved tag
        }
    }

    void HandleGlobal(const Item& item) {
        GlobalState& g = globals_;
        switch (item.tag) {
            case global_tag::kUsagePage: g.usagePage = static_cast<uint16_t>(item.data); break;
            case global_tag::kLogicalMinimum: g.logicalMin = item.Signed(); break;
            case global_tag::kLogicalMaximum: g.logicalMax = item.Signed(); break;
            case global_tag::kPhysicalMinimum: g.physicalMin = item.Signed(); break;
            case global_tag::kPhysicalMaximum: g.physicalMax = item.Signed(); break;
            // The platform keeps the exponent as a plain signed number; the
            // 4-bit encoding some descriptors use is not decoded.
            case global_tag::kUnitExponent: g.unitExponent = item.Signed(); break;
            // Units are unsigned: a 1-byte unit of 0x80 or more is zero-extended.
            case global_tag::kUnit: g.unit = item.data; break;
            case global_tag::kReportSize: g.reportSize = item.data; break;
            case global_tag::kReportCount: g.reportCount = item.data; break;
            case global_tag::kReportId: SetReportId(item); break;
            case global_tag::kPush: Push(item); break;
            case global_tag::kPop: Pop(item); break;
            default: break;  // reserved tag
        }
    }

    void HandleLocal(const Item& item) {
        switch (item.tag) {
            case local_tag::kUsage: locals_.AddUsage(ExtendedUsage(item)); break;
            case local_tag::kUsageMinimum: locals_.SetUsageMinimum(item.offset, ExtendedUsage(item)); break;
            case local_tag::kUsageMaximum: locals_.SetUsageMaximum(item.offset, ExtendedUsage(item)); break;
            case local_tag::kDesignatorIndex: locals_.Designators().index = Index16(item); break;
            case local_tag::kDesignatorMinimum: locals_.Designators().min = Index16(item); break;
            case local_tag::kDesignatorMaximum: locals_.Designators().max = Index16(item); break;
            case local_tag::kStringIndex: locals_.Strings().index = Index16(item); break;
            case local_tag::kStringMinimum: locals_.Strings().min = Index16(item); break;
            case local_tag::kStringMaximum: locals_.Strings().max = Index16(item); break;
            // Aliases are not modelled: usages inside a delimiter set count as
            // ordinary usages.
            case local_tag::kDelimiter: break;
            default: break;  // reserved tag
        }
    }

    static uint16_t Index16(const Item& item) { return static_cast<uint16_t>(item.data); }

    // A 4-byte usage carries its own page; a shorter one takes the page in
    // effect when the Usage item is read, not when the main item is.
    uint32_t ExtendedUsage(const Item& item) const {
        if (item.size == 4) return item.data;
        return (uint32_t{globals_.usagePage} << 16) | (item.data & 0xFFFF);
    }

    void SetReportId(const Item& item) {
        if (item.data == 0 || item.data > 0xFF) {
            RefuseAt(item.offset, "report ID " + std::to_string(item.data) + " is invalid");
        }
        globals_.reportId = static_cast<uint8_t>(item.data);
    }

    void Push(const Item& item) {
        if (globalStack_.size() >= kMaxGlobalStackDepth) {
            RefuseAt(item.offset, "Push nested deeper than " + std::to_string(kMaxGlobalStackDepth));
        }
        globalStack_.push_back(globals_);
    }

    void Pop(const Item& item) {
        if (globalStack_.empty()) RefuseAt(item.offset, "Pop without Push");
        globals_ = globalStack_.back();
        globalStack_.pop_back();
    }

    // ---- Collections ----

    TlcBuilder& Tlc() { return *tlc_; }

    void OpenCollection(const Item& item) {
        const std::vector<UsageEntry> usages = locals_.Take(nullptr, nullptr);
        if (open_.size() >= kMaxCollectionDepth) {
            RefuseAt(item.offset, "collections nested deeper than " + std::to_string(kMaxCollectionDepth));
        }
        if (open_.empty()) StartTopLevelCollection(item);

        auto& nodes = Tlc().out.LinkCollections;
        if (nodes.size() >= kMax16) RefuseAt(item.offset, "more than 65535 collections");
        // A collection without a usage gets usage 0 on the current page.
        const UsageEntry usage = usages.empty() ? UsageEntry::None(globals_.usagePage) : usages.front();
        HIDP_LINK_COLLECTION_NODE node;
        node.LinkUsage = usage.Min();
        node.LinkUsagePage = usage.Page();
        node.CollectionType = static_cast<uint8_t>(item.data);
        const auto index = static_cast<uint16_t>(nodes.size());
        if (!open_.empty()) {
            // Children are chained last-declared first.
            HIDP_LINK_COLLECTION_NODE& parent = nodes[open_.back()];
            node.Parent = open_.back();
            node.NextSibling = parent.FirstChild;
            parent.FirstChild = index;
            ++parent.NumberOfChildren;
        }
        nodes.push_back(node);
        open_.push_back(index);
    }

    void StartTopLevelCollection(const Item& item) {
        if (done_.size() >= kMax16) RefuseAt(item.offset, "more than 65535 top-level collections");
        tlc_.emplace();
    }

    void CloseCollection(const Item& item) {
        locals_.Take(nullptr, nullptr);
        if (open_.empty()) RefuseAt(item.offset, "End Collection without Collection");
        open_.pop_back();
        if (open_.empty()) FinishTopLevelCollection();
    }

    void FinishTopLevelCollection() {
        TlcBuilder& tlc = Tlc();
        HIDP_CAPS& caps = tlc.out.Caps;
        const HIDP_LINK_COLLECTION_NODE& top = tlc.out.LinkCollections.front();
        caps.Usage = top.LinkUsage;
        caps.UsagePage = top.LinkUsagePage;
        caps.NumberLinkCollectionNodes = static_cast<uint16_t>(tlc.out.LinkCollections.size());

        struct Counts {
            uint16_t* length;
            uint16_t* buttons;
            uint16_t* values;
            uint16_t* dataIndices;
        };
        const std::array<Counts, kHidReportTypeCount> counts = {{
            {&caps.InputReportByteLength, &caps.NumberInputButtonCaps, &caps.NumberInputValueCaps,
             &caps.NumberInputDataIndices},
            {&caps.OutputReportByteLength, &caps.NumberOutputButtonCaps, &caps.NumberOutputValueCaps,
             &caps.NumberOutputDataIndices},
            {&caps.FeatureReportByteLength, &caps.NumberFeatureButtonCaps, &caps.NumberFeatureValueCaps,
             &caps.NumberFeatureDataIndices},
        }};
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            *counts[t].length = tlc.hasItems[t] ? tlc.bits[t].MaxByteLength() : 0;
            *counts[t].buttons = static_cast<uint16_t>(tlc.out.ButtonCaps[t].size());
            *counts[t].values = static_cast<uint16_t>(tlc.out.ValueCaps[t].size());
            *counts[t].dataIndices = static_cast<uint16_t>(tlc.nextDataIndex[t]);
        }
        done_.push_back(std::move(tlc.out));
        tlc_.reset();
    }

    // ---- Data items ----

    void AddDataItem(const Item& item, HidReportType type) {
        ItemContext ctx;
        std::vector<UsageEntry> usages = locals_.Take(&ctx.strings, &ctx.designators);
        if (open_.empty()) RefuseAt(item.offset, "main item outside any collection");
        const uint32_t size = globals_.reportSize;
        const uint32_t count = globals_.reportCount;
        if (size > kMax16) RefuseAt(item.offset, "report size " + std::to_string(size) + " exceeds 65535");
        if (count > kMax16) RefuseAt(item.offset, "report count " + std::to_string(count) + " exceeds 65535");

        const int t = static_cast<int>(type);
        TlcBuilder& tlc = Tlc();
        tlc.hasItems[t] = true;
        tlc.bits[t].Add(item.offset, globals_.reportId, uint64_t{size} * count);
        if (type == HidReportType::Feature) {
            // Each item's bits are bounded above, so the sum cannot overflow.
            featureDeclared_[globals_.reportId] = true;
            featureBits_[globals_.reportId] += uint64_t{size} * count;
        }
        if (count == 0) return;  // takes no room and gets no capability

        const bool isConstant = item.data & kFlagConstant;
        const bool isArray = !(item.data & kFlagVariable);
        const bool allZero = std::all_of(usages.begin(), usages.end(), [](const UsageEntry& u) { return u.IsZero(); });
        // Padding: its bits count, but the platform exposes no capability.
        if (isConstant && (isArray || allZero)) return;
        // A data item with Usage 0 is an ordinary capability, returned and
        // counted (R-ITEM-1: Windows' preparsed data for a real headset holds
        // such items among the capabilities HidP_GetButtonCaps and
        // HidP_GetValueCaps return, with data indices). One without any usage
        // is treated the same way.
        if (usages.empty()) usages.push_back(UsageEntry::None(globals_.usagePage));

        std::vector<PlannedCap> plan = isArray ? PlanArray(usages, count) : PlanVariable(usages, count);
        AssignDataIndices(item.offset, plan, t, isArray);

        ctx.globals = &globals_;
        ctx.bitField = static_cast<uint16_t>(item.data);
        ctx.isAbsolute = !(item.data & kFlagRelative);
        ctx.hasNull = item.data & kFlagNullState;
        ctx.linkIndex = open_.back();
        ctx.link = &tlc.out.LinkCollections[ctx.linkIndex];
        const bool isButton = isArray || size == 1;
        // The platform's parser stores an item's usages last-first.
        for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
            if (isButton) {
                Append(item.offset, tlc.out.ButtonCaps[t], MakeButtonCaps(ctx, *it));
            } else {
                Append(item.offset, tlc.out.ValueCaps[t], MakeValueCaps(ctx, *it));
            }
        }
    }

    // Variable items number their capabilities in stored (last-first) order;
    // arrays number them in declaration order.
    void AssignDataIndices(size_t offset, std::vector<PlannedCap>& plan, int t, bool isArray) {
        uint32_t& next = Tlc().nextDataIndex[t];
        auto assign = [&](PlannedCap& cap) {
            if (next + cap.usage.Count() > kMax16) RefuseAt(offset, "more than 65535 data indices");
            cap.firstDataIndex = static_cast<uint16_t>(next);
            next += cap.usage.Count();
        };
        if (isArray) {
            std::for_each(plan.begin(), plan.end(), assign);
        } else {
            std::for_each(plan.rbegin(), plan.rend(), assign);
        }
    }

    template <typename Caps>
    static void Append(size_t offset, std::vector<Caps>& list, const Caps& caps) {
        if (list.size() >= kMax16) RefuseAt(offset, "more than 65535 capabilities of one kind");
        list.push_back(caps);
    }

    GlobalState globals_;
    std::vector<GlobalState> globalStack_;
    LocalState locals_;
    std::optional<TlcBuilder> tlc_;
    std::vector<uint16_t> open_;  // link-collection indices of the open collections
    std::vector<HidCollectionCaps> done_;
    // A report's items may lie in several collections: counted over all.
    std::array<uint64_t, kReportIdSlots> featureBits_{};
    std::array<bool, kReportIdSlots> featureDeclared_{};
};

}  // namespace

ReportDescriptorParse ParseReportDescriptor(std::span<const uint8_t> descriptor) {
    ReportDescriptorParse result;
    try {
        Parser parser;
        result.Collections = parser.Run(descriptor);
        result.FeatureReportLengths = parser.FeatureReportLengths();
    } catch (const Refusal& refusal) {
        result.Error = refusal.Reason();
        result.ErrorOffset = refusal.Offset();
    } catch (const std::bad_alloc&) {
        result.Error = "out of memory while parsing the report descriptor";
    }
    if (!result.Ok()) {
        result.Collections.clear();
        result.FeatureReportLengths = {};
    }
    return result;
}

std::optional<HidCollectionCaps> ParseCollection(std::span<const uint8_t> descriptor, size_t collection,
                                                 std::string& refusal) {
    ReportDescriptorParse parsed = ParseReportDescriptor(descriptor);
    refusal = parsed.Ok() ? "" : parsed.RefusalText();
    if (collection >= parsed.Collections.size()) return std::nullopt;
    return std::move(parsed.Collections[collection]);
}

std::string ReportDescriptorParse::RefusalText() const {
    std::string text = "report descriptor refused";
    if (ErrorOffset) text += " at offset " + std::to_string(*ErrorOffset);
    return text + ": " + Error;
}

}  // namespace korvane
