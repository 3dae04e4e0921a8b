// The README's table of kept texts and the catalogue say the same texts:
// a text reworded on either side fails here.
#include "core/system_texts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/files.h"

namespace korvane {
namespace {

// A printf format as a pattern of what it prints.
std::string PatternOf(const std::string& format) {
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            const size_t end = format.find_first_of("dxX", i);
            if (end == std::string::npos) break;  // a format cut inside a conversion
            pattern += format[end] == 'd' ? "-?[0-9]+" : format[end] == 'x' ? "[0-9a-f]+" : "[0-9A-F]+";
            i = end;
        } else if (std::string("\\^$.|?*+()[]{}").find(format[i]) != std::string::npos) {
            pattern += std::string("\\") + format[i];
        } else {
            pattern += format[i];
        }
    }
    return pattern;
}

// Whether `shown` is what `format` prints; a shown text that ends in " ..."
// stands for the start of it.
bool Prints(const std::string& format, const std::string& shown) {
    const bool cut = shown.size() > 4 && shown.compare(shown.size() - 4, 4, " ...") == 0;
    const std::string text = cut ? shown.substr(0, shown.size() - 4) : shown;
    if (!cut) return std::regex_match(text, std::regex(PatternOf(format)));
    for (size_t length = 1; length <= format.size(); ++length) {
        if (std::regex_match(text, std::regex(PatternOf(format.substr(0, length))))) return true;
    }
    return false;
}

// Every text in backquotes in the first column of the README's table.
std::vector<std::string> ReadmeTexts() {
    const std::string readme = testing::ReadFile(std::string(KORVANE_SOURCE_TREE) + "/README.md");
    const size_t table = readme.find("| text | what it means |");
    EXPECT_NE(table, std::string::npos) << "the README has no table of kept texts";
    std::vector<std::string> texts;
    const std::regex quoted("`([^`]*)`");
    size_t at = readme.find('\n', readme.find('\n', table) + 1) + 1;  // past the heading and its rule
    while (at < readme.size() && readme[at] == '|') {
        const size_t end = readme.find('\n', at);
        const std::string row = readme.substr(at, end - at);
        const std::string first = row.substr(1, row.find(" | ", 1));
        for (std::sregex_iterator m(first.begin(), first.end(), quoted), last; m != last; ++m) {
            texts.push_back((*m)[1]);
        }
        at = end + 1;
    }
    return texts;
}

struct Kept {
    const char* name;
    const char* format;
};

// The catalogue's messages and status texts of one line each: the texts
// the README's table explains. (The version lines, the verdict words and
// FW_Version.ini are shown in the README where the version check is.)
const Kept kCatalogue[] = {
    {"kSendError", system_text::kSendError},
    {"kReadErrorFormat", system_text::kReadErrorFormat},
    {"kReadOk", system_text::kReadOk},
    {"kEnterFlashError", system_text::kEnterFlashError},
    {"kUnlockFail", system_text::kUnlockFail},
    {"kEraseFail", system_text::kEraseFail},
    {"kBootloaderBlockFail", system_text::kBootloaderBlockFail},
    {"kFirmwareBlockFail", system_text::kFirmwareBlockFail},
    {"kVerifyBlockFail", system_text::kVerifyBlockFail},
    {"kVerifyTailFail", system_text::kVerifyTailFail},
    {"kFirstEndRecordFail", system_text::kFirstEndRecordFail},
    {"kClosingRecordFail", system_text::kClosingRecordFail},
    {"kNoBootloaderVersion", system_text::kNoBootloaderVersion},
    {"kDeviceNotFound", system_text::kDeviceNotFound},
    {"kDeviceSetError", system_text::kDeviceSetError},
    {"kPreparsedDataError", system_text::kPreparsedDataError},
    {"kAnswerBytesFormat", system_text::kAnswerBytesFormat},
    {"kUnlockOk", system_text::kUnlockOk},
    {"kBootloaderSectorEraseFormat", system_text::kBootloaderSectorEraseFormat},
    {"kSectorEraseFormat", system_text::kSectorEraseFormat},
    {"kBootloaderBlocksFormat", system_text::kBootloaderBlocksFormat},
    {"kFirmwareBlocksFormat", system_text::kFirmwareBlocksFormat},
    {"kBlockCountFormat", system_text::kBlockCountFormat},
};

TEST(SystemTexts, TheReadmeTableAndTheCatalogueSayTheSameTexts) {
    const std::vector<std::string> readme = ReadmeTexts();
    ASSERT_FALSE(readme.empty());
    for (const std::string& shown : readme) {
        bool found = false;
        for (const Kept& kept : kCatalogue) found = found || Prints(kept.format, shown);
        EXPECT_TRUE(found) << "the README's \"" << shown << "\" is no text of the catalogue's";
    }
    for (const Kept& kept : kCatalogue) {
        bool found = false;
        for (const std::string& shown : readme) found = found || Prints(kept.format, shown);
        EXPECT_TRUE(found) << kept.name << " (\"" << kept.format << "\") is missing from the README's table";
    }
}

// The pattern tells a text from its near misses, so the test above can fail.
TEST(SystemTexts, AFormatPrintsOnlyItsOwnTexts) {
    EXPECT_TRUE(Prints(system_text::kBootloaderSectorEraseFormat, "Era8se Sector 4 "));
    EXPECT_FALSE(Prints(system_text::kBootloaderSectorEraseFormat, "Erase Sector 4 "));
    EXPECT_FALSE(Prints(system_text::kBootloaderSectorEraseFormat, "Era8se Sector 4"));  // its blank is kept
    EXPECT_TRUE(Prints(system_text::kFirmwareBlocksFormat, "Update 2309h FW 344 / 770 "));
    EXPECT_FALSE(Prints(system_text::kFirmwareBlocksFormat, "Update 2309 FW 344 / 770 "));
    EXPECT_TRUE(Prints(system_text::kAnswerBytesFormat, "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x6 , ..."));
    EXPECT_FALSE(Prints(system_text::kAnswerBytesFormat, "pGetFeature[0] = 0x8, pGetFeature[1] = 0x6 , ..."));
    EXPECT_FALSE(Prints(system_text::kVerifyBlockFail, "Write Fail a"));
}

}  // namespace
}  // namespace korvane
