// A trace comes from someone else's machine: every malformed, truncated or
// oversized file is refused at once, with its line and the reason.
#include "emu/hid_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "hid/bus/trace_format.h"
#include "support/files.h"

namespace korvane::emu {
namespace {

using korvane::testing::TempDir;
using korvane::testing::WriteFile;

const std::string kHeader =
    "{\"format\":\"korvane-hid-trace\",\"version\":1,\"korvane\":\"0.1.0\",\"platform\":\"linux\"}\n";
// Gives handle 3 to path "p"; later events name only the handle, and the parser finds the
// interface through it.
const std::string kOpen = "{\"op\":\"open\",\"path\":\"p\",\"ok\":true,\"handle\":3}\n";

TEST(HidTrace, AWellFormedTraceGivesItsRequestsWithTheirWaitsAndInterfaces) {
    const std::string text =
        kHeader + "{\"op\":\"enumerate\",\"ok\":true,\"limit\":2,\"interfaces\":[{\"index\":1,\"path\":\"p\"}]}\n" +
        kOpen +
        "{\"op\":\"attributes\",\"handle\":3,\"ok\":true,\"vendor\":10900,\"product\":21057,\"version\":8967}\n"
        // A request on no open handle fails in the HID layer: its wait goes to the next one.
        "{\"op\":\"set\",\"n\":1,\"handle\":-1,\"wait_ms\":50,\"report\":\"0707\",\"ok\":false,\"error\":9,\"kind\":"
        "\"gone\"}\n"
        "{\"op\":\"set\",\"n\":2,\"handle\":3,\"wait_ms\":100,\"report\":\"0202\",\"ok\":true}\n"
        "{\"op\":\"get\",\"n\":3,\"handle\":3,\"wait_ms\":0,\"id\":8,\"length\":4,\"ok\":true,\"report\":\"08070006\"}"
        "\n"
        "{\"op\":\"close\",\"handle\":3}\n"
        "{\"op\":\"get\",\"n\":4,\"handle\":3,\"wait_ms\":5,\"id\":8,\"length\":4,\"ok\":false,\"error\":9,\"kind\":"
        "\"gone\"}\n"
        "{\"op\":\"end\",\"requests\":4,\"wait_ms\":150}\n";
    std::string error;
    const std::optional<HidTrace> trace = ParseHidTrace(text, "t.jsonl", error);
    ASSERT_TRUE(trace) << error;
    EXPECT_EQ(trace->platform, "linux");
    ASSERT_EQ(trace->enumerations.size(), 1u);
    EXPECT_EQ(trace->enumerations[0].paths, (std::map<int, std::string>{{1, "p"}}));
    // Two of the four recorded requests remain: those on handle -1 and on the closed handle 3 are
    // dropped, and only their waits are kept.
    ASSERT_EQ(trace->requests.size(), 2u);
    // 50 ms from the dropped request on handle -1 plus this request's own 100 ms.
    EXPECT_EQ(trace->requests[0].waitMs, 150u);
    EXPECT_EQ(trace->requests[0].sent, (std::vector<uint8_t>{2, 2}));
    // The line in the file, not the position among the kept requests, so that a message can point
    // at the trace.
    EXPECT_EQ(trace->requests[0].line, 6);
    EXPECT_EQ(trace->requests[1].answer.value, (std::vector<uint8_t>{8, 7, 0, 6}));
    // The 5 ms of the request after the close have no later request to go to, so they join the
    // closing event's 150 ms.
    EXPECT_EQ(trace->endWaitMs, 155u);
    // Attributes are filed under the path that handle 3 was opened with. The trace writes numbers
    // in decimal: 8967 is 0x2307.
    EXPECT_EQ(trace->interfaces.at("p").attributes.at(0).value.VersionNumber, 0x2307);
}

TEST(HidTrace, MalformedTracesAreRefusedWithTheirLineAndReason) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // The first 40 characters end right after "wait_ms":0, so the truncated case breaks off
    // between members and the parser misses the '}' at column 41.
    const std::string set = "{\"op\":\"set\",\"n\":1,\"handle\":3,\"wait_ms\":0,\"report\":\"0707\",\"ok\":true}";
    // Each text has its fault on the line its error names. Control characters must come back
    // escaped, byte by byte: U+009B is C2 9B in UTF-8 and prints as \xc2\x9b, so a trace cannot
    // steer the terminal that shows the error. In the nesting case the object is level 1 and its
    // brackets start at column 7, so the sixteenth bracket, at column 22, opens level 17. Some
    // lines also lack later members; their errors fix which fault is reported first.
    const Case cases[] = {
        {"empty", "", "t:1: the file is empty"},
        {"controls in the format", "{\"format\":\"\\u001b[2J\\r\\u0007\",\"version\":1,\"platform\":\"x\"}\n",
         "t:1: not a korvane HID trace (format \"\\x1b[2J\\x0d\\x07\")"},
        {"controls in an op", kHeader + "{\"op\":\"\\u009b31m\"}\n", "t:2: unknown op \"\\xc2\\x9b31m\""},
        {"not ours", "{\"format\":\"other\",\"version\":1,\"platform\":\"x\"}\n",
         "t:1: not a korvane HID trace (format \"other\")"},
        {"a later version", "{\"format\":\"korvane-hid-trace\",\"version\":2,\"platform\":\"linux\"}\n",
         "t:1: format version 2; this korvane reads version 1"},
        {"not JSON", kHeader + "op=set\n", "t:2: not JSON: a value expected at column 1"},
        {"a member named twice", kHeader + "{\"op\":\"close\",\"op\":\"set\"}\n",
         "t:2: not JSON: a member named twice at column 19"},
        {"not UTF-8", kHeader + "{\"op\":\"\xff\"}\n", "t:2: not JSON: text that is not UTF-8 at column 8"},
        {"not an object", kHeader + "[1,2]\n", "t:2: a line must be a JSON object"},
        {"truncated", kHeader + kOpen + set.substr(0, 40), "t:3: not JSON: '}' expected at column 41"},
        {"unknown op", kHeader + "{\"op\":\"fly\"}\n", "t:2: unknown op \"fly\""},
        {"wrong type", kHeader + kOpen + "{\"op\":\"set\",\"n\":\"1\"}\n", "t:3: \"n\" must be a number, not a string"},
        {"missing member", kHeader + kOpen + "{\"op\":\"set\",\"n\":1,\"handle\":3,\"ok\":true}\n",
         "t:3: \"wait_ms\" is missing"},
        {"negative wait", kHeader + kOpen + "{\"op\":\"set\",\"n\":1,\"handle\":3,\"wait_ms\":-1}\n",
         "t:3: \"wait_ms\" must be from 0 to 4294967295"},
        {"bad hex",
         kHeader + kOpen + "{\"op\":\"set\",\"n\":1,\"handle\":3,\"wait_ms\":0,\"ok\":true,\"report\":\"07x7\"}\n",
         "t:3: \"report\" must be bytes as pairs of hex digits"},
        {"short answer",
         kHeader + kOpen +
             "{\"op\":\"get\",\"n\":1,\"handle\":3,\"wait_ms\":0,\"ok\":true,\"id\":8,\"length\":4,\"report\":\"0807\"}"
             "\n",
         "t:3: \"report\" holds 2 bytes, not the 4 asked for"},
        {"index past the limit",
         kHeader + "{\"op\":\"enumerate\",\"ok\":true,\"limit\":1,\"interfaces\":[{\"index\":1,\"path\":\"p\"}]}\n",
         "t:2: interface: \"index\" must be from 0 to 0"},
        {"caps record cut short", kHeader + kOpen + "{\"op\":\"caps\",\"handle\":3,\"ok\":true,\"caps\":[1,2]}\n",
         "t:3: a record's field 3 is missing or not a number"},
        {"nested too deep", kHeader + "{\"op\":" + std::string(20, '[') + "\n",
         "t:2: not JSON: nested deeper than 16 at column 22"},
        {"fraction", kHeader + kOpen + "{\"op\":\"close\",\"handle\":3.5}\n",
         "t:3: not JSON: a number that is not a whole number at column 25"},
        {"after the end", kHeader + "{\"op\":\"end\",\"wait_ms\":0}\n" + set + "\n",
         "t:3: an event after the closing \"end\""},
        {"line too long", kHeader + std::string(kMaxTraceLineBytes + 1, ' ') + "\n",
         "t:2: the line is longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(ParseHidTrace(c.text, "t", error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(HidTrace, AnOversizedOrHostileFileIsRefusedAtItsSizeOrFirstBadLine) {
    TempDir dir;
    {
        // The unnamed stream closes at the end of this statement, so the header is on disk before
        // the file is resized.
        std::ofstream(dir / "huge.jsonl") << kHeader;
        // Growing the file by resizing avoids writing all its bytes. It ends one byte past the
        // limit and still starts with a valid header.
        std::filesystem::resize_file(dir / "huge.jsonl", kMaxTraceBytes + 1);
    }
    // Just within the size: a million lines of deep nesting, refused at the first.
    std::string hostile = kHeader;
    while (hostile.size() + 40 < kMaxTraceBytes) hostile += "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n";
    WriteFile(dir / "hostile.jsonl", hostile);
    struct Case {
        std::string file;
        std::string error;
    };
    // The path and the start of the message are joined as one text. The size case gives only the
    // path, while the hostile case also fixes the line and column: with no object around them, the
    // seventeenth bracket is the first one too deep.
    const Case cases[] = {
        {"huge.jsonl", dir / "huge.jsonl: "},
        {"hostile.jsonl", dir / "hostile.jsonl:2: not JSON: nested deeper than 16 at column 17"},
        {"missing.jsonl", dir / "missing.jsonl: no such trace file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_FALSE(ReadHidTrace(dir / c.file, error));
        // The reasons show it stops at the size or at the first bad line; the
        // clock only guards against a hang, with room for a loaded machine
        // (a second was overrun there with the suites' guests running).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // Only the beginning is compared. An error shorter than the expected text still fails,
        // since substr then returns all of it.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

// The README's table of ops names every op the trace has, and its section
// every member: a trace a user reads must not hold a name it never explains.
TEST(HidTrace, TheReadmeExplainsEveryOpAndMember) {
    const std::string readme = korvane::testing::ReadFile(std::string(KORVANE_SOURCE_TREE) + "/README.md");
    // Both markers are README text word for word, so rewording either one fails the assertions
    // below. The heading must come after the opening phrase for the subtraction to give the
    // section's length.
    const size_t start = readme.find("One JSON object a line (JSON Lines)");
    const size_t end = readme.find("### Turning a trace into a test");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string section = readme.substr(start, end - start);
    for (const char* op : trace_op::kAll) {
        const std::string cell = std::string("`") + op + "`";
        // An op may stand alone in its table cell, or be the first or the last of a
        // comma-separated list there. A mention in running text does not count as a row.
        EXPECT_TRUE(section.find("\n| " + cell + " |") != std::string::npos ||
                    section.find("\n| " + cell + ", ") != std::string::npos ||
                    section.find(", " + cell + " |") != std::string::npos)
            << "no row for the op " << op;
    }
    for (const char* member : trace_member::kAll) {
        // A member counts as explained when it stands in backticks or appears as a key in a JSON
        // example.
        EXPECT_TRUE(section.find(std::string("`") + member + "`") != std::string::npos ||
                    section.find(std::string("\"") + member + "\":") != std::string::npos)
            << "the member " << member << " is not explained";
    }
}

}  // namespace
}  // namespace korvane::emu
