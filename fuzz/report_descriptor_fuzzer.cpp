// Feeds arbitrary bytes to the report-descriptor parser and checks that what
// it returns is self-consistent. Any broken invariant aborts, so the fuzzer
// reports it as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "hid/descriptor/report_descriptor.h"

namespace {

using korvane::HidCollectionCaps;
using korvane::HIDP_LINK_COLLECTION_NODE;
using korvane::kHidReportTypeCount;

// Works in every build, unlike assert, which NDEBUG would remove.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "report descriptor invariant broken: %s\n", what);
        std::abort();
    }
}

// Node 0 is the root of the tree and names itself as parent. No node can have it as a child, so
// index 0 also serves as the end mark of each child chain. The empty check must come first,
// because the following ones read nodes[0].
void CheckLinkCollections(const HidCollectionCaps& tlc) {
    const auto& nodes = tlc.LinkCollections;
    Check(!nodes.empty(), "a top-level collection has no link-collection node");
    Check(tlc.Caps.NumberLinkCollectionNodes == nodes.size(), "NumberLinkCollectionNodes != node count");
    Check(nodes[0].Parent == 0 && nodes[0].NextSibling == 0, "node 0 has a parent or a sibling");
    Check(tlc.Caps.Usage == nodes[0].LinkUsage && tlc.Caps.UsagePage == nodes[0].LinkUsagePage,
          "caps usage differs from node 0");
    for (size_t i = 0; i < nodes.size(); ++i) {
        const HIDP_LINK_COLLECTION_NODE& n = nodes[i];
        Check(n.Parent < nodes.size() && n.FirstChild < nodes.size() && n.NextSibling < nodes.size(),
              "node link out of range");
        // Node 0 is exempt because its parent is itself. For the others a smaller parent index
        // rules out cycles on the way up to the root.
        Check(i == 0 || n.Parent < i, "parent declared after its child");
        // Walk the child chain; it must hold exactly NumberOfChildren nodes,
        // each a child of this one, in strictly decreasing index order.
        size_t walked = 0;
        size_t previous = nodes.size();
        // If node 0 has the children 1, 2 and 4, FirstChild is 4 and the chain runs 4, 2, 1, 0, so
        // walked ends at 3.
        for (uint16_t child = n.FirstChild; child != 0; child = nodes[child].NextSibling) {
            // This also bounds the index before nodes[child] is read: previous starts at the node
            // count, and a later node's own links have not been range-checked yet. Strict decrease
            // makes the walk end even on a chain that loops.
            Check(child < previous, "child chain not in reverse declaration order");
            Check(nodes[child].Parent == i, "child chain holds another node's child");
            previous = child;
            ++walked;
        }
        Check(walked == n.NumberOfChildren, "NumberOfChildren differs from the child chain");
    }
}

// Every capability's data indices lie inside the count the caps announce,
// each index is used once, and the span widths match the usage spans.
template <typename Caps>
void MarkDataIndices(const std::vector<Caps>& list, const HidCollectionCaps& tlc, std::vector<bool>& used) {
    // The caller passes the same used vector for buttons and for values, so an index shared
    // between the two lists is caught as well.
    for (const Caps& c : list) {
        const auto& s = c.Span;
        Check(c.LinkCollection < tlc.LinkCollections.size(), "LinkCollection out of range");
        const HIDP_LINK_COLLECTION_NODE& link = tlc.LinkCollections[c.LinkCollection];
        Check(c.LinkUsage == link.LinkUsage && c.LinkUsagePage == link.LinkUsagePage,
              "link usage differs from its node");
        // The order is checked before the widths, since the subtractions below mean a width only
        // when neither span is reversed.
        Check(s.UsageMin <= s.UsageMax && s.DataIndexMin <= s.DataIndexMax, "span reversed");
        // Each usage of a range has its own data index: usages 1 to 3 fit indices 4 to 6, both
        // spans being 2 wide.
        Check(s.UsageMax - s.UsageMin == s.DataIndexMax - s.DataIndexMin, "usage and index spans differ");
        // One-sided on purpose: a capability marked as a range may still cover a single usage. The
        // string and designator checks work alike.
        Check(c.IsRange || s.UsageMin == s.UsageMax, "single usage with a span");
        Check(c.IsStringRange || s.StringMin == s.StringMax, "single string with a span");
        Check(c.IsDesignatorRange || s.DesignatorMin == s.DesignatorMax, "single designator with a span");
        Check(c.ReportCount > 0, "capability with no field");
        // The size_t counter lets the loop end even for a DataIndexMax of 65535, where a 16-bit
        // counter would wrap to 0.
        for (size_t i = s.DataIndexMin; i <= s.DataIndexMax; ++i) {
            Check(i < used.size(), "data index beyond NumberDataIndices");
            Check(!used[i], "data index used twice");
            used[i] = true;
        }
    }
}

void CheckReportType(const HidCollectionCaps& tlc, int type, uint16_t length, uint16_t buttons, uint16_t values,
                     uint16_t dataIndices) {
    const auto& buttonList = tlc.ButtonCaps[type];
    const auto& valueList = tlc.ValueCaps[type];
    Check(buttons == buttonList.size(), "button caps count differs from the vector");
    Check(values == valueList.size(), "value caps count differs from the vector");
    Check(length > 0 || (buttonList.empty() && valueList.empty()), "capabilities in an empty report");
    // One slot per announced index. Both calls mark into it, and the loop after them demands that
    // no slot is left over, so the indices run from 0 without gaps.
    std::vector<bool> used(dataIndices, false);
    MarkDataIndices(buttonList, tlc, used);
    MarkDataIndices(valueList, tlc, used);
    for (const bool u : used) Check(u, "data index handed out to no capability");
    for (const auto& v : valueList) {
        Check(!v.IsRange || v.ReportCount == 1, "range value with more than one field");
        // Widened to 64 bits before multiplying, so that a huge size and count cannot wrap to a
        // small product and pass. A range value has a ReportCount of 1, so for it this measures
        // one field.
        const uint64_t bits = uint64_t{v.BitSize} * v.ReportCount;
        // The leading 1 is the report ID byte, and the bits are rounded up to whole bytes. Three
        // fields of 12 bits make 36 bits, thus 5 bytes, and need a report length of at least 6.
        Check(1 + (bits + 7) / 8 <= length, "value larger than its report");
    }
}

void CheckCollection(const HidCollectionCaps& tlc) {
    CheckLinkCollections(tlc);
    const auto& c = tlc.Caps;
    // The calls below spell out the types 0, 1 and 2 as input, output and feature; a changed count
    // stops the build here until they are adapted.
    static_assert(kHidReportTypeCount == 3);
    CheckReportType(tlc, 0, c.InputReportByteLength, c.NumberInputButtonCaps, c.NumberInputValueCaps,
                    c.NumberInputDataIndices);
    CheckReportType(tlc, 1, c.OutputReportByteLength, c.NumberOutputButtonCaps, c.NumberOutputValueCaps,
                    c.NumberOutputDataIndices);
    CheckReportType(tlc, 2, c.FeatureReportByteLength, c.NumberFeatureButtonCaps, c.NumberFeatureValueCaps,
                    c.NumberFeatureDataIndices);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const korvane::ReportDescriptorParse parsed = korvane::ParseReportDescriptor(bytes);
    if (!parsed.Ok()) {
        Check(parsed.Collections.empty(), "refused, yet collections returned");
        // A refusal may come without an offset. For empty input it must, as no offset is below a
        // size of 0.
        Check(!parsed.ErrorOffset || *parsed.ErrorOffset < size, "refused at an offset outside the descriptor");
        return 0;
    }
    Check(!parsed.ErrorOffset, "accepted, yet an offset to blame");
    Check(!parsed.Collections.empty(), "accepted without any top-level collection");
    for (const HidCollectionCaps& tlc : parsed.Collections) CheckCollection(tlc);
    // Refused and accepted input both return 0, since either is a valid outcome; only a broken
    // invariant stops the run.
    return 0;
}
