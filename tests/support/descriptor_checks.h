// What the report-descriptor tests build descriptors with and check the
// parser's records by.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "hid/descriptor/report_descriptor.h"
#include "support/devices.h"

namespace korvane::testing {

using Bytes = std::vector<uint8_t>;

inline constexpr auto kInput = HidReportType::Input;
inline constexpr auto kOutput = HidReportType::Output;
inline constexpr auto kFeature = HidReportType::Feature;

inline Bytes Repeat(const Bytes& part, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Wraps items in one application collection; Generic Desktop is the page in
// effect for the items.
inline Bytes InApplication(const Bytes& items) {
    return Concat({
        {
            0x05, 0x01,  // Usage Page (Generic Desktop)
            0x09, 0x02,  // Usage (Mouse)
            0xA1, 0x01,  // Collection (Application)
        },
        items,
        {0xC0},  // End Collection
    });
}

// Parses a descriptor that must hold exactly one top-level collection.
inline HidCollectionCaps ParseSingle(const Bytes& descriptor) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(descriptor);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error;
    EXPECT_EQ(parsed.Collections.size(), 1u);
    return parsed.Collections.empty() ? HidCollectionCaps{} : parsed.Collections.front();
}

inline constexpr std::pair<const char*, uint16_t HIDP_CAPS::*> kCapsFields[] = {
    {"Usage", &HIDP_CAPS::Usage},
    {"UsagePage", &HIDP_CAPS::UsagePage},
    {"InputReportByteLength", &HIDP_CAPS::InputReportByteLength},
    {"OutputReportByteLength", &HIDP_CAPS::OutputReportByteLength},
    {"FeatureReportByteLength", &HIDP_CAPS::FeatureReportByteLength},
    {"NumberLinkCollectionNodes", &HIDP_CAPS::NumberLinkCollectionNodes},
    {"NumberInputButtonCaps", &HIDP_CAPS::NumberInputButtonCaps},
    {"NumberInputValueCaps", &HIDP_CAPS::NumberInputValueCaps},
    {"NumberInputDataIndices", &HIDP_CAPS::NumberInputDataIndices},
    {"NumberOutputButtonCaps", &HIDP_CAPS::NumberOutputButtonCaps},
    {"NumberOutputValueCaps", &HIDP_CAPS::NumberOutputValueCaps},
    {"NumberOutputDataIndices", &HIDP_CAPS::NumberOutputDataIndices},
    {"NumberFeatureButtonCaps", &HIDP_CAPS::NumberFeatureButtonCaps},
    {"NumberFeatureValueCaps", &HIDP_CAPS::NumberFeatureValueCaps},
    {"NumberFeatureDataIndices", &HIDP_CAPS::NumberFeatureDataIndices},
};

inline void ExpectCapsEqual(const HIDP_CAPS& actual, const HIDP_CAPS& expected) {
    for (const auto& [name, field] : kCapsFields) {
        EXPECT_EQ(actual.*field, expected.*field) << name;
    }
}

// Usage page, usage span and data-index span of a capability, for comparing
// the stored order of an item's capabilities in one line each.
struct UsageAndIndices {
    uint16_t page;
    uint16_t usageMin;
    uint16_t usageMax;
    uint16_t dataIndexMin;
    uint16_t dataIndexMax;
    uint16_t reportCount;
    bool operator==(const UsageAndIndices&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const UsageAndIndices& u) {
    return os << "{page " << u.page << ", usage " << u.usageMin << ".." << u.usageMax << ", index " << u.dataIndexMin
              << ".." << u.dataIndexMax << ", count " << u.reportCount << "}";
}

template <typename Caps>
std::vector<UsageAndIndices> Summarize(const std::vector<Caps>& caps) {
    std::vector<UsageAndIndices> out;
    for (const Caps& c : caps) {
        out.push_back(
            {c.UsagePage, c.Span.UsageMin, c.Span.UsageMax, c.Span.DataIndexMin, c.Span.DataIndexMax, c.ReportCount});
    }
    return out;
}

}  // namespace korvane::testing
