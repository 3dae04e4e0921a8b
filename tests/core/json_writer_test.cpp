/*
 * Checks what JsonQuoted and JsonWriter put out, character for character. JsonQuoted is tried on
 * its own with a table of plain, control and broken strings; the writer is then driven through
 * nested calls into a string stream, and its indented layout is compared whole.
 */
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvane {
namespace {

TEST(JsonQuoted, EscapesWhatJsonAndTerminalsNeedAndMendsBrokenUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    };
    // Broken UTF-8 costs one U+FFFD (EF BF BD) for each byte, not for each sequence: E2 82 at the
    // end gives two, F4 90 80 80 gives four. The NUL case passes its length, 4, since a bare
    // literal would stop at the NUL. The CSI literal is split because its 2 is a hex digit and
    // would otherwise join the \x9B escape.
    const Case cases[] = {
        {"plain", "Tarvo Pen", "\"Tarvo Pen\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line ends and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {"escape sequence", "\x1b[2J", "\"\\u001b[2J\""},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "\"a\\u0000b\\u007f\""},
        {"C1 control (CSI)",
         "a\xC2\x9B"
         "2J",
         "\"a\\u009b2J\""},
        {"two-, three- and four-byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"no-break space stays", "\xC2\xA0", "\"\xC2\xA0\""},
        {"stray continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"invalid byte", "\xFF", "\"\xEF\xBF\xBD\""},
        {"cut short at the end", "ab\xE2\x82", "\"ab\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong three-byte form", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonQuoted(c.text), c.quoted);
    }
}

TEST(JsonWriter, IndentsNestedValuesAndWritesEmptyOnesOnOneLine) {
    std::ostringstream out;
    {
        JsonWriter json(out);
        json.BeginObject();
        json.Key("list");
        json.BeginArray();
        json.Number(-1);
        json.Bool(true);
        json.Null();
        json.BeginObject();
        json.EndObject();
        json.EndArray();
        json.Key("empty");
        json.BeginArray();
        json.EndArray();
        json.Key("name");
        json.String("x");
        json.EndObject();
    }
    // Two blanks for each level, a comma only where another value follows, and a line end after
    // the outermost brace.
    EXPECT_EQ(out.str(),
              "{\n"
              "  \"list\": [\n"
              "    -1,\n"
              "    true,\n"
              "    null,\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"name\": \"x\"\n"
              "}\n");
}

}  // namespace
}  // namespace korvane
