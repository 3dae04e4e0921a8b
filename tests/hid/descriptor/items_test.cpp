// Item decoding and refusal: unusual but well-formed items are read, and
// malformed descriptors are refused cleanly with the offset and reason.
#include "hid/descriptor/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/descriptor_checks.h"

namespace korvane {
namespace {

using namespace korvane::testing;

// ---------------------------------------------------------------------------
// Unusual but well-formed input.

TEST(ReportDescriptorWellFormedEdges, Accepted) {
    struct Case {
        const char* name;
        Bytes descriptor;
        // Counts the report ID byte as well as the data: one 8-bit field gives 1 + 1 = 2. It is 0
        // when the collection has no Input item at all.
        uint16_t inputLength;
    };
    // The long item's second byte is its data size, so parsing must resume at 0x75 after 0xAA and
    // 0xBB; resuming elsewhere would misread the size and count and change the length. The two
    // cases of 64 sit exactly on the depth limits, and the pushes there are never popped, which is
    // accepted.
    const Case cases[] = {
        {"long item skipped",
         InApplication({
             0xFE,
             0x02,
             0x10,
             0xAA,
             0xBB,  // long item, 2 data bytes
             0x75,
             0x08,
             0x95,
             0x01,
             0x81,
             0x02,
         }),
         2},
        {"reserved item type ignored", InApplication({0x0D, 0xAA, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}), 2},
        {"nesting 64 deep", Concat({Repeat({0xA1, 0x00}, 64), Repeat({0xC0}, 64)}), 0},
        {"64 pushes", Concat({Repeat({0xA4}, 64), {0xA1, 0x01, 0xC0}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidCollectionCaps caps = ParseSingle(c.descriptor);
        EXPECT_EQ(caps.Caps.InputReportByteLength, c.inputLength);
    }
}

// ---------------------------------------------------------------------------
// Malformed input.

TEST(ReportDescriptorMalformed, RefusedCleanly) {
    struct Case {
        const char* name;
        Bytes descriptor;
        // Matched as a substring, so the rest of the message may change without touching this
        // table.
        const char* reason;  // part of the error message
    };
    // Several cases sit just past a limit. 65 pushes or collections are one more than the accepted
    // 64. A count of 0xFFFF bytes plus the report ID byte makes 65536, and two items of 0x8000
    // bytes pass the limit only together. Usages 0 to 0xFFFF need 65536 data indices, while 1 to
    // 0xFFFF need 65535 and fit until one more usage follows. The last case is 2 + 2 * 0x8000 + 1
    // = 65539 bytes long; its pushes are popped at once, so the depth limit is not what refuses
    // it.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"item past the end", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x26, 0xFF}, "past the end"},
        {"4-byte item past the end", {0xA1, 0x01, 0x27, 0x01, 0x02, 0x03}, "past the end"},
        {"long item past the end", {0xA1, 0x01, 0xFE, 0x05, 0x00, 0x01, 0x02}, "past the end"},
        {"long item header past the end", {0xA1, 0x01, 0xC0, 0xFE, 0x00}, "past the end"},
        {"input outside any collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "outside any collection"},
        {"feature after the last collection", {0xA1, 0x01, 0xC0, 0xB1, 0x02}, "outside any collection"},
        {"End Collection without Collection", {0xC0}, "End Collection without Collection"},
        {"one End Collection too many", {0xA1, 0x01, 0xC0, 0xC0}, "End Collection without Collection"},
        {"collection not closed", {0xA1, 0x01, 0xA1, 0x00, 0xC0}, "not closed"},
        {"Pop without Push", {0xA1, 0x01, 0xB4, 0xC0}, "Pop without Push"},
        {"too many pushes", Concat({Repeat({0xA4}, 65), {0xA1, 0x01, 0xC0}}), "Push nested deeper"},
        {"nesting too deep", Concat({Repeat({0xA1, 0x00}, 65), Repeat({0xC0}, 65)}), "nested deeper"},
        {"no top-level collection", {0x05, 0x01, 0x09, 0x02}, "no top-level collection"},
        {"only a long item", {0xFE, 0x00, 0x00}, "no top-level collection"},
        {"report ID 0", InApplication({0x85, 0x00}), "report ID 0"},
        {"report ID above 255", InApplication({0x86, 0x00, 0x01}), "report ID 256"},
        {"report size above 65535", InApplication({0x77, 0x00, 0x00, 0x01, 0x00, 0x95, 0x01, 0x81, 0x03}),
         "report size"},
        {"report count above 65535", InApplication({0x75, 0x01, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x03}),
         "report count"},
        {"one item longer than 65535 bytes", InApplication({0x76, 0xFF, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x03}),
         "exceeds 65535 bytes"},
        {"report reaching 65536 bytes", InApplication({0x75, 0x08, 0x96, 0xFF, 0xFF, 0xB1, 0x03}),
         "exceeds 65535 bytes"},
        {"items adding up past 65535 bytes", InApplication({0x75, 0x08, 0x96, 0x00, 0x80, 0xB1, 0x03, 0xB1, 0x03}),
         "exceeds 65535 bytes"},
        {"usage range maximum below minimum",
         InApplication({0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), "below its minimum"},
        {"usage range across pages", InApplication({0x1B, 0x01, 0x00, 0x09, 0x00, 0x2B, 0x03, 0x00, 0x01, 0x00}),
         "two usage pages"},
        {"range of 65536 data indices",
         InApplication({0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00}), "data indices"},
        {"data indices adding up past 65535",
         InApplication({
             0x19, 0x01, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00,  // 65535 indices
             0x09, 0x01, 0x81, 0x00,                                            // one more
         }),
         "data indices"},
        {"descriptor longer than 65535 bytes", Concat({{0xA1, 0x01}, Repeat({0xA4, 0xB4}, 0x8000), {0xC0}}),
         "longer than 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed directly rather than through ParseSingle, because the error text is needed and a
        // refusal leaves no collection to look at.
        const ReportDescriptorParse parsed = ParseReportDescriptor(c.descriptor);
        EXPECT_FALSE(parsed.Ok());
        EXPECT_TRUE(parsed.Collections.empty());
        // Checking the reason keeps a case from passing because some other rule refused its bytes
        // first.
        EXPECT_NE(parsed.Error.find(c.reason), std::string::npos) << parsed.Error;
    }
}

// Parsing is all or nothing: the first collection is complete and valid on its own, yet the stray
// End Collection after it must leave the result empty, so callers never see part of a refused
// descriptor.
TEST(ReportDescriptorMalformed, RefusalAfterAGoodCollectionDropsIt) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(Concat({
        InApplication({0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}), {0xC0},  // End Collection without Collection
    }));
    EXPECT_FALSE(parsed.Ok());
    EXPECT_TRUE(parsed.Collections.empty());
}

}  // namespace
}  // namespace korvane
