/*
 * Checks how text is made fit for display and how it is shortened, each with a table of inputs and
 * expected results. PrintableText keeps printable UTF-8 and writes other bytes as \x and two
 * lower-case hex digits. CutAtCharacterBoundary limits the length in bytes without leaving part of
 * a character at the end.
 */
#include "hid/report/printable_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PrintableText, EscapesWhatCouldDriveATerminalAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string shown;
    };
    // Some literals are split because a hex escape takes every hex digit that follows: "\x9b2"
    // would be one escape. The NUL case passes its length, 7, since the text would otherwise end
    // at the NUL.
    const Case cases[] = {
        {"Tarvo Pen Digitizer", "Tarvo Pen Digitizer"},
        {"Stift f\xc3\xbcr Tablett \xe2\x82\xac \xf0\x9f\x96\x8a",
         "Stift f\xc3\xbcr Tablett \xe2\x82\xac \xf0\x9f\x96\x8a"},
        {"Pen\x1b]0;owned\x07\x1b[2J", "Pen\\x1b]0;owned\\x07\\x1b[2J"},
        {"a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\xc2\\x9b2J"},  // U+009B, a terminal's CSI
        {"raw \x9b"
         "2J",
         "raw \\x9b2J"},  // the same as a lone byte
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(PrintableText(c.in), c.shown);
    }
}

TEST(CutAtCharacterBoundary, NeverSplitsACharacter) {
    struct Case {
        const char* name;
        std::string in;
        size_t kept;
    };
    const std::string a254(254, 'a');
    // A two-byte character starting at byte 254 would end at 256, past the limit, so 254 bytes
    // stay; one starting at 253 ends exactly at 255 and is kept. With nothing but continuation
    // bytes there is no character start to go back to, and the cut stays at 255.
    const Case cases[] = {
        {"short", "Tarvo", 5},
        {"exactly the limit", std::string(255, 'a'), 255},
        {"ascii", std::string(300, 'a'), 255},
        {"two-byte character across the limit", a254 + "\xc3\xa9", 254},
        {"three-byte character across the limit", std::string(253, 'a') + "\xe2\x82\xac", 253},
        {"four-byte character across the limit", a254 + "\xf0\x9f\x96\x8a", 254},
        {"character ending at the limit", std::string(253, 'a') + "\xc3\xa9" + "b", 255},
        {"not UTF-8 at all", std::string(300, '\x80'), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutAtCharacterBoundary(c.in, 255), c.in.substr(0, c.kept));
    }
}

}  // namespace
}  // namespace korvane
