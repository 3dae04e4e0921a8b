/*
 * Turns a HID report descriptor into plain text for tests and reads the descriptor fixtures they
 * use. The bytes are walked twice: first item by item for a raw listing, then by the full parser,
 * whose collections are printed with their links and capabilities. Both passes append to one
 * string, so a refused descriptor still shows the items read before the refusal. Fixture names are
 * file names without their extension, and the same names load the bytes again.
 */
#include "support/descriptor_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "hid/descriptor/items.h"
#include "hid/descriptor/report_descriptor.h"

namespace korvane::testing {

namespace {

using descriptor::Item;
using descriptor::ItemType;

// Tags index tables of 16 entries, as a short item's prefix holds the tag in its upper four bits.
// Prefix 0x81, for example, has type Main and tag 8, which gives "Input". The tag must stay within
// 0..15, since the lookup has no bounds check.
const char* ItemName(const Item& item) {
    static constexpr std::array<const char*, 16> kMain = {
        nullptr, nullptr,  nullptr,      nullptr,   nullptr,          nullptr, nullptr, nullptr,
        "Input", "Output", "Collection", "Feature", "End Collection", nullptr, nullptr, nullptr};
    static constexpr std::array<const char*, 16> kGlobal = {"Usage Page",
                                                            "Logical Minimum",
                                                            "Logical Maximum",
                                                            "Physical Minimum",
                                                            "Physical Maximum",
                                                            "Unit Exponent",
                                                            "Unit",
                                                            "Report Size",
                                                            "Report ID",
                                                            "Report Count",
                                                            "Push",
                                                            "Pop",
                                                            nullptr,
                                                            nullptr,
                                                            nullptr,
                                                            nullptr};
    static constexpr std::array<const char*, 16> kLocal = {"Usage",
                                                           "Usage Minimum",
                                                           "Usage Maximum",
                                                           "Designator Index",
                                                           "Designator Minimum",
                                                           "Designator Maximum",
                                                           nullptr,
                                                           "String Index",
                                                           "String Minimum",
                                                           "String Maximum",
                                                           "Delimiter",
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr};
    const char* name = nullptr;
    switch (item.type) {
        case ItemType::Main: name = kMain[item.tag]; break;
        case ItemType::Global: name = kGlobal[item.tag]; break;
        case ItemType::Local: name = kLocal[item.tag]; break;
        case ItemType::Reserved: break;
    }
    // Covers both the null gaps in the tables and the Reserved type, which has no table at all.
    return name ? name : "reserved";
}

// The values pass through C variadic arguments, so strings must come as `const char*` and each
// type must match its conversion. Text beyond 255 characters is cut off by `snprintf`.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void DescribeItems(std::span<const uint8_t> bytes, std::string& out) {
    descriptor::ItemReader reader(bytes);
    try {
        while (const std::optional<Item> item = reader.Next()) {
            std::string raw;
            // The bound is inclusive because the prefix byte at `offset` comes before the `size`
            // data bytes: 05 01 has size 1 and prints two bytes. At three characters a byte, the
            // 15-character column below fits a prefix with four data bytes.
            for (size_t i = 0; i <= item->size; ++i) raw += Format("%02x ", bytes[item->offset + i]);
            out += Format("%04zx  %-15s%s 0x%x\n", item->offset, raw.c_str(), ItemName(*item), item->data);
        }
    } catch (const descriptor::Refusal& refusal) {
        // A refusal ends the listing but stays inside this function, so the caller can go on to
        // the parser's own verdict.
        out += std::string("  (") + refusal.what() + ")\n";
    }
}

// A template because button and value capabilities are separate types that share these field
// names. The three `ranges` flags stand for usage, string and designator, in that order.
template <typename Caps>
std::string Shared(const Caps& c) {
    return Format(
        "page 0x%x id %u bits 0x%x link %u (0x%x:0x%x) usage 0x%x..0x%x string %u..%u "
        "designator %u..%u index %u..%u ranges %u/%u/%u absolute %u alias %u",
        c.UsagePage, c.ReportID, c.BitField, c.LinkCollection, c.LinkUsagePage, c.LinkUsage, c.Span.UsageMin,
        c.Span.UsageMax, c.Span.StringMin, c.Span.StringMax, c.Span.DesignatorMin, c.Span.DesignatorMax,
        c.Span.DataIndexMin, c.Span.DataIndexMax, c.IsRange, c.IsStringRange, c.IsDesignatorRange, c.IsAbsolute,
        c.IsAlias);
}

// The counts come from the caps structure while the lists below come from the vectors, so a
// disagreement between them shows up in the text.
void DescribeCollection(size_t index, const HidCollectionCaps& collection, std::string& out) {
    const HIDP_CAPS& c = collection.Caps;
    out += Format("collection %zu: usage 0x%x:0x%x, report bytes in %u out %u feature %u, %u link collections\n", index,
                  c.UsagePage, c.Usage, c.InputReportByteLength, c.OutputReportByteLength, c.FeatureReportByteLength,
                  c.NumberLinkCollectionNodes);
    out += Format("  buttons/values/indices: in %u/%u/%u out %u/%u/%u feature %u/%u/%u\n", c.NumberInputButtonCaps,
                  c.NumberInputValueCaps, c.NumberInputDataIndices, c.NumberOutputButtonCaps, c.NumberOutputValueCaps,
                  c.NumberOutputDataIndices, c.NumberFeatureButtonCaps, c.NumberFeatureValueCaps,
                  c.NumberFeatureDataIndices);
    // The printed number is the node's array index, which is what parent, first, next and a
    // capability's `link` refer to.
    for (size_t i = 0; i < collection.LinkCollections.size(); ++i) {
        const HIDP_LINK_COLLECTION_NODE& n = collection.LinkCollections[i];
        out += Format("  link %zu: 0x%x:0x%x type %u parent %u children %u first %u next %u\n", i, n.LinkUsagePage,
                      n.LinkUsage, n.CollectionType, n.Parent, n.NumberOfChildren, n.FirstChild, n.NextSibling);
    }
    // `t` indexes these names as well as the capability lists, so their order has to follow the
    // report type values.
    static constexpr std::array<const char*, kHidReportTypeCount> kTypes = {"input", "output", "feature"};
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        for (const HIDP_BUTTON_CAPS& b : collection.ButtonCaps[t]) {
            out += std::string("  ") + kTypes[t] + " button: " + Shared(b) + Format(" count %u\n", b.ReportCount);
        }
        for (const HIDP_VALUE_CAPS& v : collection.ValueCaps[t]) {
            out += std::string("  ") + kTypes[t] + " value: " + Shared(v) +
                   Format(" size %u count %u logical %d..%d physical %d..%d units 0x%x exp %d null %u\n", v.BitSize,
                          v.ReportCount, v.LogicalMin, v.LogicalMax, v.PhysicalMin, v.PhysicalMax, v.Units, v.UnitsExp,
                          v.HasNull);
        }
    }
}

}  // namespace

std::string DescribeDescriptor(std::span<const uint8_t> bytes) {
    std::string out;
    DescribeItems(bytes, out);
    const ReportDescriptorParse parsed = ParseReportDescriptor(bytes);
    if (!parsed.Ok()) {
        // The offset is optional; without one the message follows "refused: " directly.
        const std::string at = parsed.ErrorOffset ? "offset " + std::to_string(*parsed.ErrorOffset) + ": " : "";
        return out + "refused: " + at + parsed.Error + "\n";
    }
    for (size_t i = 0; i < parsed.Collections.size(); ++i) DescribeCollection(i, parsed.Collections[i], out);
    return out;
}

std::string DescriptorFixtureFolder() { return KORVANE_DESCRIPTOR_FIXTURES; }

// Directory iteration has no specified order, so the names are sorted to give the same sequence on
// every run. A file `a.bin` is listed as `a`; other extensions are skipped. A folder that can't be
// opened throws.
std::vector<std::string> DescriptorFixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DescriptorFixtureFolder())) {
        if (entry.path().extension() == ".bin") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes unchanged, and converting `char` to `uint8_t` restores values above
// 0x7F even where `char` is signed. A file that can't be opened yields an empty vector rather than
// an error, so a mistyped name looks like an empty descriptor.
std::vector<uint8_t> DescriptorFixture(const std::string& name) {
    std::ifstream in(DescriptorFixtureFolder() + "/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvane::testing
