// The parser's state between main items: the global items (with their
// Push/Pop stack kept by the parser), the local items that every main item
// consumes, and the bits each report ID takes per report type.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/descriptor/items.h"

namespace korvane::descriptor {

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

}  // namespace korvane::descriptor
