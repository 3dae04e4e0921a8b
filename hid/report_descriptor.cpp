// Report-descriptor parser. Produces, for each top-level collection, the
// capability records the platform's HID parser derives from the same bytes,
// and refuses malformed descriptors. The bytes come from the device, so every
// count read from them is bounded before it is used and nothing loops over a
// value read from the data.
#include "hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace korvane {

namespace {

// ---- Limits --------------------------------------------------------------

// The class descriptor gives the report-descriptor length in 16 bits, so no
// device can supply more.
constexpr size_t kMaxDescriptorBytes = 0xFFFF;
constexpr size_t kMaxCollectionDepth = 64;
constexpr size_t kMaxGlobalStackDepth = 64;
// Every count, index and byte length handed out is a 16-bit field.
constexpr uint64_t kMax16 = 0xFFFF;
constexpr size_t kReportIdSlots = 256;

// ---- Item encoding -------------------------------------------------------

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr size_t kLongItemHeaderBytes = 3;  // prefix, data size, long tag
constexpr std::array<uint8_t, 4> kShortItemDataBytes = {0, 1, 2, 4};

enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

namespace main_tag {
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kOutput = 0x9;
constexpr uint8_t kCollection = 0xA;
constexpr uint8_t kFeature = 0xB;
constexpr uint8_t kEndCollection = 0xC;
}  // namespace main_tag

namespace global_tag {
constexpr uint8_t kUsagePage = 0x0;
constexpr uint8_t kLogicalMinimum = 0x1;
constexpr uint8_t kLogicalMaximum = 0x2;
constexpr uint8_t kPhysicalMinimum = 0x3;
constexpr uint8_t kPhysicalMaximum = 0x4;
constexpr uint8_t kUnitExponent = 0x5;
constexpr uint8_t kUnit = 0x6;
constexpr uint8_t kReportSize = 0x7;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kReportCount = 0x9;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
}  // namespace global_tag

namespace local_tag {
constexpr uint8_t kUsage = 0x0;
constexpr uint8_t kUsageMinimum = 0x1;
constexpr uint8_t kUsageMaximum = 0x2;
constexpr uint8_t kDesignatorIndex = 0x3;
constexpr uint8_t kDesignatorMinimum = 0x4;
constexpr uint8_t kDesignatorMaximum = 0x5;
constexpr uint8_t kStringIndex = 0x7;
constexpr uint8_t kStringMinimum = 0x8;
constexpr uint8_t kStringMaximum = 0x9;
constexpr uint8_t kDelimiter = 0xA;
}  // namespace local_tag

// Main-item data bits.
constexpr uint32_t kFlagConstant = 1u << 0;
constexpr uint32_t kFlagVariable = 1u << 1;
constexpr uint32_t kFlagRelative = 1u << 2;
constexpr uint32_t kFlagNullState = 1u << 6;

// ---- Refusal -------------------------------------------------------------

class Refusal : public std::exception {
public:
    explicit Refusal(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

[[noreturn]] void Refuse(std::string message) { throw Refusal(std::move(message)); }

[[noreturn]] void RefuseAt(size_t offset, const std::string& message) {
    Refuse("offset " + std::to_string(offset) + ": " + message);
}

// ---- Items ---------------------------------------------------------------

struct Item {
    size_t offset = 0;
    ItemType type = ItemType::Main;
    uint8_t tag = 0;
    uint8_t size = 0;   // data bytes: 0, 1, 2 or 4
    uint32_t data = 0;  // little-endian, zero-extended

    // Signed items are sign-extended from their encoded size.
    int32_t Signed() const {
        switch (size) {
            case 1: return static_cast<int8_t>(data);
            case 2: return static_cast<int16_t>(data);
            case 4: return static_cast<int32_t>(data);
            default: return 0;
        }
    }
};

class ItemReader {
public:
    explicit ItemReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The next short item, or nothing at the end. Long items carry no tag
    // this parser knows, so they are skipped whole.
    std::optional<Item> Next() {
        while (pos_ < bytes_.size()) {
            const size_t offset = pos_;
            const uint8_t prefix = bytes_[offset];
            if (prefix == kLongItemPrefix) {
                SkipLongItem(offset);
                continue;
            }
            Item item;
            item.offset = offset;
            item.type = static_cast<ItemType>((prefix >> 2) & 0x3);
            item.tag = static_cast<uint8_t>(prefix >> 4);
            item.size = kShortItemDataBytes[prefix & 0x3];
            Require(offset, 1 + size_t{item.size});
            for (size_t i = 0; i < item.size; ++i) {
                item.data |= uint32_t{bytes_[offset + 1 + i]} << (8 * i);
            }
            pos_ = offset + 1 + item.size;
            return item;
        }
        return std::nullopt;
    }

private:
    void Require(size_t offset, size_t length) const {
        if (bytes_.size() - offset < length) {
            RefuseAt(offset, "item runs past the end of the descriptor");
        }
    }

    void SkipLongItem(size_t offset) {
        Require(offset, kLongItemHeaderBytes);
        const size_t total = kLongItemHeaderBytes + bytes_[offset + 1];
        Require(offset, total);
        pos_ = offset + total;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// ---- Parser state --------------------------------------------------------

struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    int32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A usage entry: one Usage item or one Usage Minimum/Maximum pair. Usages are
// kept extended: page in the high 16 bits, usage id in the low 16.
struct UsageEntry {
    uint32_t first = 0;
    uint32_t last = 0;
    bool isRange = false;

    static UsageEntry Single(uint32_t usage) { return {usage, usage, false}; }
    static UsageEntry Range(uint32_t first, uint32_t last) { return {first, last, true}; }
    // Usage 0 on the given page: what an item or collection without usage gets.
    static UsageEntry None(uint16_t page) { return Single(uint32_t{page} << 16); }

    uint16_t Page() const { return static_cast<uint16_t>(first >> 16); }
    uint16_t Min() const { return static_cast<uint16_t>(first); }
    uint16_t Max() const { return static_cast<uint16_t>(last); }
    // At most 65536: both ends share a page and last >= first.
    uint32_t Count() const { return last - first + 1; }
    bool IsZero() const { return Min() == 0 && Max() == 0; }
};

// String or designator indices of one main item: a single index, or a range.
struct IndexSpan {
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;
};

struct IndexLocals {
    std::optional<uint16_t> index;
    std::optional<uint16_t> min;
    std::optional<uint16_t> max;

    IndexSpan Resolve() const {
        if (min && max) return {*min, *max, true};
        if (index) return {*index, *index, false};
        // A lone Minimum or Maximum is taken as a single index.
        if (min) return {*min, *min, false};
        if (max) return {*max, *max, false};
        return {};
    }
};

class LocalState {
public:
    void AddUsage(uint32_t usage) {
        FlushLoneBound();
        usages_.push_back(UsageEntry::Single(usage));
    }

    void SetUsageMinimum(size_t offset, uint32_t usage) {
        if (pendingMin_) FlushLoneBound();
        pendingMin_ = usage;
        CompleteRange(offset);
    }

    void SetUsageMaximum(size_t offset, uint32_t usage) {
        if (pendingMax_) FlushLoneBound();
        pendingMax_ = usage;
        CompleteRange(offset);
    }

    IndexLocals& Strings() { return strings_; }
    IndexLocals& Designators() { return designators_; }

    // The usage entries in declaration order; clears all locals, as every
    // main item, Collection and End Collection does.
    std::vector<UsageEntry> Take(IndexSpan* strings, IndexSpan* designators) {
        FlushLoneBound();
        std::vector<UsageEntry> usages = std::move(usages_);
        if (strings) *strings = strings_.Resolve();
        if (designators) *designators = designators_.Resolve();
        *this = LocalState();
        return usages;
    }

private:
    void CompleteRange(size_t offset) {
        if (!pendingMin_ || !pendingMax_) return;
        const uint32_t first = *pendingMin_;
        const uint32_t last = *pendingMax_;
        pendingMin_.reset();
        pendingMax_.reset();
        if ((first >> 16) != (last >> 16)) {
            RefuseAt(offset, "usage range spans two usage pages");
        }
        if (last < first) {
            RefuseAt(offset, "usage range maximum is below its minimum");
        }
        usages_.push_back(UsageEntry::Range(first, last));
    }

    // A Usage Minimum without its Maximum (or the reverse) is taken as a
    // single usage of the bound that was given.
    void FlushLoneBound() {
        const std::optional<uint32_t> lone = pendingMin_ ? pendingMin_ : pendingMax_;
        pendingMin_.reset();
        pendingMax_.reset();
        if (lone) usages_.push_back(UsageEntry::Single(*lone));
    }

    std::vector<UsageEntry> usages_;
    std::optional<uint32_t> pendingMin_;
    std::optional<uint32_t> pendingMax_;
    IndexLocals strings_;
    IndexLocals designators_;
};

// Bits declared per report ID for one report type of one top-level collection.
class ReportBits {
public:
    void Add(size_t offset, uint8_t reportId, uint64_t bits) {
        used_[reportId] = true;
        bits_[reportId] += bits;
        if (ByteLength(bits_[reportId]) > kMax16) {
            RefuseAt(offset, "report " + std::to_string(reportId) + " exceeds 65535 bytes");
        }
    }

    // The report-ID byte is counted even when the device declares no IDs; a
    // report type without any item has length 0.
    uint16_t MaxByteLength() const {
        uint64_t longest = 0;
        for (size_t id = 0; id < kReportIdSlots; ++id) {
            if (used_[id]) longest = std::max(longest, ByteLength(bits_[id]));
        }
        return static_cast<uint16_t>(longest);
    }

private:
    static uint64_t ByteLength(uint64_t bits) { return 1 + (bits + 7) / 8; }

    std::array<uint64_t, kReportIdSlots> bits_{};
    std::array<bool, kReportIdSlots> used_{};
};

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

// Variable item: each usage entry but the last gets one field, the last gets
// the rest; entries beyond the field count are dropped.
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

// Array item: every usage entry describes the whole array.
std::vector<PlannedCap> PlanArray(const std::vector<UsageEntry>& usages, uint32_t count) {
    std::vector<PlannedCap> plan(usages.size());
    for (size_t i = 0; i < usages.size(); ++i) {
        plan[i].usage = usages[i];
        plan[i].fieldCount = static_cast<uint16_t>(count);
    }
    return plan;
}

// Per top-level collection, under construction.
struct TlcBuilder {
    HidCollectionCaps out;
    std::array<ReportBits, kHidReportTypeCount> bits;
    std::array<bool, kHidReportTypeCount> hasItems{};
    std::array<uint32_t, kHidReportTypeCount> nextDataIndex{};
};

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
        if (count == 0) return;  // takes no room and gets no capability

        const bool isConstant = item.data & kFlagConstant;
        const bool isArray = !(item.data & kFlagVariable);
        const bool allZero = std::all_of(usages.begin(), usages.end(),
                                         [](const UsageEntry& u) { return u.IsZero(); });
        // Padding: its bits count, but the platform exposes no capability.
        if (isConstant && (isArray || allZero)) return;
        // A data item without any usage is treated as one with usage 0.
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
};

}  // namespace

ReportDescriptorParse ParseReportDescriptor(std::span<const uint8_t> descriptor) {
    ReportDescriptorParse result;
    try {
        result.Collections = Parser().Run(descriptor);
    } catch (const Refusal& refusal) {
        result.Error = refusal.what();
    } catch (const std::bad_alloc&) {
        result.Error = "out of memory while parsing the report descriptor";
    }
    if (!result.Ok()) result.Collections.clear();
    return result;
}

}  // namespace korvane
