/*
 * Compares the text from BuildCapabilityReport, and the lines from AppendNumberLine and
 * AppendTextLine, with expected strings byte for byte. The helpers rebuild the expected text in
 * report order: Header, then Summary, then sections whose entries start with CommonLines. The
 * fixture describes a device with two input values, and the helpers repeat its numbers as
 * literals, so both must change together. GoogleTest builds a new fixture object for each test, so
 * a test may alter caps and arrays without affecting the next.
 */
#include "hid/report/capability_report.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Same shape as a text line with an empty value, the label being 58 equals signs, followed by a
// blank line.
const std::string kRule = std::string(58, '=') + " : \r\n\r\n";

// The three IDs are written out from the fixture's attributes: 0x1234 is 4660, 0x5678 is 22136 and
// 0x2309 is 8969. An empty string leaves its line in place, so an empty product still gives
// "Product : ".
std::string Header(const std::string& manufacturer, const std::string& product) {
    return "Vendor ID : 4660 / 0x1234\r\n"
           "Product ID : 22136 / 0x5678\r\n"
           "Version : 8969 / 0x2309\r\n"
           " : \r\n"
           "\r\n : \r\n"
           "Manufacturer : " +
           manufacturer +
           "\r\n"
           "\r\n : \r\n"
           "Product : " +
           product + "\r\n" + kRule + "Capabilities : \r\n\r\n" + kRule;
}

// The data index counts are taken to equal the cap counts, and the output report length is 2 as
// soon as there is an output button. outputValues does not influence that length, so a test with
// output values alone would need a change here. Each line keeps a space before its line end.
std::string Summary(int inputValues, int outputButtons, int outputValues) {
    return "Usage = 0x2 \r\n"
           "UsagePage = 0xd \r\n"
           "InputReportByteLength = 6 \r\n"
           "OutputReportByteLength = " +
           std::to_string(outputButtons ? 2 : 0) +
           " \r\n"
           "FeatureReportByteLength = 0 \r\n"
           "NumberLinkCollectionNodes = 1 \r\n"
           "NumberInputButtonCaps = 0 \r\n"
           "NumberInputValueCaps = " +
           std::to_string(inputValues) +
           " \r\n"
           "NumberInputDataIndices = " +
           std::to_string(inputValues) +
           " \r\n"
           "NumberOutputButtonCaps = " +
           std::to_string(outputButtons) +
           " \r\n"
           "NumberOutputValueCaps = " +
           std::to_string(outputValues) +
           " \r\n"
           "NumberOutputDataIndices = " +
           std::to_string(outputButtons) +
           " \r\n"
           "NumberFeatureButtonCaps = 0 \r\n"
           "NumberFeatureValueCaps = 0 \r\n"
           "NumberFeatureDataIndices = 0 \r\n" +
           kRule;
}

// These ten lines open button and value entries alike. The link numbers are fixed at the fixture's
// values, so every entry under test has to use LinkUsage 2 and LinkUsagePage 13.
std::string CommonLines(int usagePage, int reportId, int bitField, int isRange, int isAbsolute) {
    // The longest label has 17 characters, so a line needs at most 46 characters and fits the
    // buffer. For example, BitField with 0x102 becomes "BitField : 258 / 0x102".
    auto line = [](const char* label, int v) {
        char text[96];
        std::snprintf(text, sizeof text, "%s : %d / 0x%x\r\n", label, v, v);
        return std::string(text);
    };
    return line("UsagePage", usagePage) + line("ReportID", reportId) + line("BitField", bitField) +
           line("LinkCollection", 0) + line("LinkUsage", 2) + line("LinkUsagePage", 13) + line("IsRange", isRange) +
           line("IsStringRange", 0) + line("IsDesignatorRange", 0) + line("IsAbsolute", isAbsolute);
}

class CapabilityReportTest : public ::testing::Test {
protected:
    // Fields not set here are expected as 0 in the report, for example the physical limits of the
    // first value.
    CapabilityReportTest() {
        attributes = {0x1234, 0x5678, 0x2309};
        caps.Usage = 2;
        caps.UsagePage = 0x0D;
        caps.InputReportByteLength = 6;
        caps.NumberLinkCollectionNodes = 1;
        caps.NumberInputValueCaps = 2;
        caps.NumberInputDataIndices = 2;
        for (HIDP_VALUE_CAPS& v : inputValues) {
            v.UsagePage = 1;
            v.ReportID = 1;
            v.BitField = 2;
            v.LinkUsage = 2;
            v.LinkUsagePage = 0x0D;
            v.IsAbsolute = 1;
            v.BitSize = 16;
            v.ReportCount = 1;
        }
        // Negative limits check that the decimal part is signed while the hex part shows the
        // 32-bit two's complement: -1 prints as "-1 / 0xffffffff".
        inputValues[0].LogicalMin = -1;
        inputValues[0].LogicalMax = 1023;
        inputValues[1].HasNull = 1;
        inputValues[1].LogicalMin = -32768;
        inputValues[1].LogicalMax = 32767;
        // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot
        // be spelled as one negated int literal.
        inputValues[1].PhysicalMin = -2147483647 - 1;
        inputValues[1].PhysicalMax = 0x3FFFFFFF;
        // Index 0 is the input kind; the output test below fills index 1.
        arrays.values[0] = inputValues;
    }

    HIDD_ATTRIBUTES attributes;
    HIDP_CAPS caps;
    HIDP_VALUE_CAPS inputValues[2];
    CapabilityArrays arrays;
};

// The whole text is compared, so an extra section or a changed order fails too. Each value entry
// ends with an empty " : " line, and the rule comes only once, after the last entry.
TEST_F(CapabilityReportTest, TwoInputValuesAndNoOutputReport) {
    const std::string expected =
        Header("Tarvo", "") + Summary(2, 0, 0) + "InputValue : \r\n\r\n" + kRule + CommonLines(1, 1, 2, 0, 1) +
        "HasNull : 0 / 0x0\r\nBitSize : 16 / 0x10\r\nReportCount : 1 / 0x1\r\n"
        "LogicalMin : -1 / 0xffffffff\r\nLogicalMax : 1023 / 0x3ff\r\n"
        "PhysicalMin : 0 / 0x0\r\nPhysicalMax : 0 / 0x0\r\n : \r\n" +
        CommonLines(1, 1, 2, 0, 1) +
        "HasNull : 1 / 0x1\r\nBitSize : 16 / 0x10\r\nReportCount : 1 / 0x1\r\n"
        "LogicalMin : -32768 / 0xffff8000\r\nLogicalMax : 32767 / 0x7fff\r\n"
        "PhysicalMin : -2147483648 / 0x80000000\r\nPhysicalMax : 1073741823 / 0x3fffffff\r\n : \r\n" +
        kRule;
    EXPECT_EQ(BuildCapabilityReport(attributes, "Tarvo", "", caps, arrays), expected);
}

TEST_F(CapabilityReportTest, OutputSectionsFollowInputButtonsAndPrecedeInputValues) {
    HIDP_BUTTON_CAPS leds[2];
    for (HIDP_BUTTON_CAPS& b : leds) {
        b.UsagePage = 8;
        // Wider than eight bits, so a BitField cut to one byte would show up as 2 instead of 258.
        b.BitField = 0x102;
        b.LinkUsage = 2;
        b.LinkUsagePage = 0x0D;
        b.IsAbsolute = 1;
        b.ReportCount = 5;  // not printed for buttons
    }
    // The only difference between the two entries, which lets the test notice if they are swapped.
    leds[1].IsRange = 1;
    caps.OutputReportByteLength = 2;
    caps.NumberOutputButtonCaps = 2;
    caps.NumberOutputDataIndices = 2;
    arrays.buttons[1] = leds;

    const std::string button0 = CommonLines(8, 0, 0x102, 0, 1) + " : \r\n";
    const std::string button1 = CommonLines(8, 0, 0x102, 1, 1) + " : \r\n";
    const std::string report = BuildCapabilityReport(attributes, "Tarvo", "Pen", caps, arrays);
    const std::string outputSection = "OutputButton : \r\n\r\n" + kRule + button0 + button1 + kRule;

    EXPECT_EQ(report.substr(0, Header("Tarvo", "Pen").size() + Summary(2, 2, 0).size()),
              Header("Tarvo", "Pen") + Summary(2, 2, 0));
    const size_t output = report.find(outputSection);
    ASSERT_NE(output, std::string::npos);
    // find returns the first match, so equality proves both that the input values start right
    // behind the output section and that no such heading comes earlier.
    EXPECT_EQ(report.find("InputValue : \r\n"), output + outputSection.size());
    // The " : " in the search text matters: without it, summary lines such as
    // "NumberInputButtonCaps = 0" would match.
    EXPECT_EQ(report.find("InputButton : "), std::string::npos);
    EXPECT_EQ(report.find("OutputValue : "), std::string::npos);
    EXPECT_EQ(report.find("FeatureButton : "), std::string::npos);
    EXPECT_EQ(report.find("FeatureValue : "), std::string::npos);
}

TEST(CapabilityReportLines, NumberAndTextLines) {
    std::string report;
    AppendNumberLine(report, "VendorID", 0x1234);
    AppendNumberLine(report, "LogicalMin", -1);
    AppendTextLine(report, "", "");
    AppendTextLine(report, "Product", "");
    EXPECT_EQ(report, "VendorID : 4660 / 0x1234\r\nLogicalMin : -1 / 0xffffffff\r\n : \r\nProduct : \r\n");
}

}  // namespace
}  // namespace korvane
