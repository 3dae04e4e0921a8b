/*
 * Checks that ParseNumber takes a whole text as a number or refuses it, and that Hex pads a short
 * number but does not cut a long one.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ParseNumber, DecimalOrHexadecimalWith0xWithinItsBound) {
    struct Case {
        const char* text;
        uint32_t max;
        std::optional<uint32_t> value;
    };
    // The bound is inclusive: 0xffff passes under 0xFFFF, 65536 does not. 4294967296 is 2^32,
    // which would wrap to 0 in 32 bits and look valid, so it has to give nullopt and not 0.
    const Case cases[] = {
        {"0", 0xFFFF, 0},
        {"8967", 0xFFFF, 8967},
        {"0x2307", 0xFFFF, 0x2307},
        {"0X2307", 0xFFFF, 0x2307},
        {"0xffff", 0xFFFF, 0xFFFF},
        {"65536", 0xFFFF, std::nullopt},
        {"0x10000", 0xFFFF, std::nullopt},
        {"4294967295", 0xFFFFFFFF, 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF, std::nullopt},
        {"", 0xFFFF, std::nullopt},
        {"0x", 0xFFFF, std::nullopt},
        {"-1", 0xFFFF, std::nullopt},
        {"+1", 0xFFFF, std::nullopt},
        {" 1", 0xFFFF, std::nullopt},
        {"1 ", 0xFFFF, std::nullopt},
        {"12ab", 0xFFFF, std::nullopt},
        {"0x12g", 0xFFFF, std::nullopt},
        {"2307h", 0xFFFF, std::nullopt},
    };
    for (const Case& c : cases) {
        // The added quotes make a leading or trailing blank visible in a failure's trace.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ParseNumber(c.text, c.max), c.value);
    }
}

TEST(Hex, LowerCaseWithAtLeastTheDigitsAskedFor) {
    EXPECT_EQ(Hex(0x2A94), "0x2a94");
    EXPECT_EQ(Hex(0), "0x0");
    EXPECT_EQ(Hex(0x7, 4), "0x0007");
    EXPECT_EQ(Hex(0x12345, 4), "0x12345");
}

}  // namespace
}  // namespace korvane
