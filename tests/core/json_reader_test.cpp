/*
 * Checks ParseJson in two ways: text made by JsonWriter must come back as the same values, and
 * malformed text must give no value and an exact message with its column. A successful parse
 * yields a tree of JsonValue nodes, which the tests walk with Find for members and items for
 * arrays. The messages are compared whole, so rewording one in the reader means changing it here
 * too.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/json_writer.h"

namespace korvane {
namespace {

// What the writer writes, on one line, the reader reads back: strings with
// every escape, whole numbers to 64 bits, nesting.
TEST(JsonReader, ReadsBackWhatTheWriterWritesOnOneLine) {
    std::ostringstream text;
    {
        // The inner scope destroys the writer before the text is read, so whatever it does at its
        // end is already in the stream.
        JsonWriter json(text, JsonWriter::Layout::OneLine);
        json.BeginObject();
        json.Key("text");
        json.String("a\"b\\c\r\n\t\x01 \xC3\xA9\xF0\x9F\x98\x80");
        json.Key("numbers");
        json.BeginArray();
        json.Number(INT64_MIN);
        json.Number(INT64_MAX);
        json.Number(0);
        json.EndArray();
        json.Key("flags");
        json.BeginArray();
        json.Bool(true);
        json.Bool(false);
        json.Null();
        json.EndArray();
        json.Key("empty");
        json.BeginObject();
        json.EndObject();
        json.EndObject();
    }
    // The first line end is also the last character: the layout puts no break between values, and
    // the line feed inside the string went out as an escape, not as a raw byte.
    EXPECT_EQ(text.str().find('\n'), text.str().size() - 1);
    std::string error;
    const std::optional<JsonValue> value = ParseJson(text.str(), error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->Find("text")->text, "a\"b\\c\r\n\t\x01 \xC3\xA9\xF0\x9F\x98\x80");
    const auto& numbers = value->Find("numbers")->items;
    // Stops here on a wrong count, since indexing past the end below would be undefined.
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0].number, INT64_MIN);
    EXPECT_EQ(numbers[1].number, INT64_MAX);
    const auto& flags = value->Find("flags")->items;
    EXPECT_TRUE(flags[0].boolean);
    EXPECT_EQ(flags[2].type, JsonValue::Type::Null);
    EXPECT_EQ(value->Find("empty")->type, JsonValue::Type::Object);
    EXPECT_EQ(value->Find("missing"), nullptr);
    // Escapes the writer never makes, and a surrogate pair.
    EXPECT_EQ(ParseJson("\"\\/\\b\\f\\ud83d\\ude00\\u00e9\"", error)->text, "/\b\f\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(JsonReader, RefusesWhatIsNotOneWellFormedValue) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1, and where one points depends on the fault. A missing separator is
    // reported where it was expected: in "[1 2]" that is the 2, column 4. An unknown escape is
    // reported just past its letter: the q is column 3, the error says 4. 9223372036854775808 is
    // INT64_MAX + 1, and column 20 follows its 19 digits.
    const Case cases[] = {
        {"", "the value is missing at column 1"},
        {"{} {}", "text after the value at column 4"},
        {"{\"a\" 1}", "':' expected at column 6"},
        {"{\"a\":1,}", "a member name in quotes expected at column 8"},
        {"[1 2]", "',' or ']' expected at column 4"},
        {"[1,", "the value is missing at column 4"},
        {"\"abc", "a string without its closing quote at column 5"},
        {"\"a\nb\"", "a control character in a string at column 4"},
        {"\"\\q\"", "an unknown escape at column 4"},
        {"\"\\u12\"", "a \\u escape cut short at column 4"},
        {"\"\\u12g4\"", "a \\u escape with a character that is not hex at column 7"},
        {"\"\\ud800\"", "a lone surrogate at column 8"},
        {"\"\\udc00\"", "a lone surrogate at column 8"},
        {"01", "a number with a leading zero at column 3"},
        {"1e3", "a number that is not a whole number at column 2"},
        {"-", "a value expected at column 2"},
        {"9223372036854775808", "a number too large at column 20"},
        {"tru", "unknown word at column 1"},
        {"{\"a\":1,\"a\":2}", "a member named twice at column 11"},
        {"\"\xff\"", "text that is not UTF-8 at column 2"},
        {"\"a\xc3\"", "text that is not UTF-8 at column 3"},             // cut short
        {"\"\xc0\xaf\"", "text that is not UTF-8 at column 2"},          // an overlong '/'
        {"\"\xed\xa0\x80\"", "text that is not UTF-8 at column 2"},      // a surrogate
        {"\"\xf4\x90\x80\x80\"", "text that is not UTF-8 at column 2"},  // past U+10FFFF
        {std::string(17, '[') + std::string(17, ']'), "nested deeper than 16 at column 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseJson(c.text, error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // Sixteen levels must still pass, so this and the 17 above hold the limit from both sides.
    EXPECT_TRUE(ParseJson(std::string(16, '[') + std::string(16, ']'), error)) << error;
    const std::optional<JsonValue> text = ParseJson("\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\x8a\"", error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->text, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\x8a");  // every length of UTF-8 kept as it is
}

}  // namespace
}  // namespace korvane
