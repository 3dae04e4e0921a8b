/*
 * Pins the two built-in Intel HEX texts, their decoding by CFirmwareImages and the faults that
 * CheckImageLayout reports. Records sit in slots of equal width without line ends, so the tests
 * reach any byte by arithmetic on slot and pair number. Decoding is compared with ByteOf, a
 * separate parser, so an error in the decoder's digit handling cannot hide itself. The decoder
 * takes unknown digits as zero and ignores byte counts, while the layout check refuses such texts
 * with record, position and reason. Tests on the built-in images share one decoded object and must
 * only read it; the others make their own.
 */
#include "image/firmware_images.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "image/image_layout_check.h"
#include "image/image_texts.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

// A full record has 43 characters: the mark, 2 for the count, 4 for the address, 2 for the type,
// 32 for the data and 2 for the checksum. Data pair i therefore starts at char 9 + 2 * i of its
// slot.
constexpr std::size_t R = HEX_RECORD_LENGTH;
// The slot right behind the counted firmware slots, at 3068 * 43 = 131924. The built-in text ends
// at 123465, so there this slot holds only NULs.
constexpr std::size_t kTailSlot = FW_IMAGE_RECORDS * R;

std::string_view BlText() { return {BL_IMAGE_HEX, BL_IMAGE_TEXT_LENGTH}; }
std::string_view FwText() { return {FW_IMAGE_HEX, FW_IMAGE_TEXT_LENGTH}; }

// Parsed independently of the decoder, for comparing against it.
int ByteOf(std::string_view text, std::size_t p) {
    // from_chars leaves the value alone when it fails, so a bad pair gives -1 as well as a failed
    // expectation. It accepts lower-case digits, which is why upper case needs its own test.
    int value = -1;
    const auto result = std::from_chars(text.data() + p, text.data() + p + 2, value, 16);
    EXPECT_EQ(result.ptr, text.data() + p + 2) << "at char " << p;
    return value;
}

// The byte pairs from char 1 up to `end` add up to 0 modulo 256.
bool SumsToZero(std::string_view record, std::size_t end) {
    // An Intel HEX checksum is the two's complement of the other bytes' sum, so a record summed
    // with its checksum gives 0 modulo 256. For ":00000001FF" that is 0x01 + 0xFF = 0x100.
    int sum = 0;
    for (std::size_t p = 1; p < end; p += 2) sum += ByteOf(record, p);
    return sum % 256 == 0;
}

std::string_view Slot(std::string_view text, std::size_t k) { return text.substr(k * R, R); }

std::unique_ptr<CFirmwareImages> Decoded(std::span<const char> bl, std::span<const char> fw) {
    // Kept on the heap because the firmware array alone has over 49,000 four-byte elements. The
    // tests also rely on the members starting at zero, since decoding leaves some of them
    // untouched.
    auto images = std::make_unique<CFirmwareImages>();
    images->Decode(bl, fw);
    return images;
}

// ---------------------------------------------------------------- digits

TEST(HexDigitValue, OnlyNonZeroDigitsAndUpperCaseLettersHaveAValue) {
    // A result of 0 stands for '0' as well as for any character without a value, so callers cannot
    // detect a bad digit from it. '\xC1' is 'A' with the top bit set and would catch a lookup that
    // drops that bit.
    const struct {
        char c;
        int value;
    } table[] = {{'0', 0}, {'1', 1}, {'5', 5}, {'9', 9},    {'A', 10},   {'B', 11},  {'E', 14}, {'F', 15},
                 {'a', 0}, {'f', 0}, {'G', 0}, {'g', 0},    {'\0', 0},   {'\r', 0},  {'\n', 0}, {':', 0},
                 {'/', 0}, {'@', 0}, {' ', 0}, {'\x80', 0}, {'\xC1', 0}, {'\xFF', 0}};
    for (const auto& row : table) EXPECT_EQ(HexDigitValue(row.c), row.value) << "char " << int(row.c);

    // Runs through all 256 char values, negative ones included, so a stray extra digit outside the
    // table is found too.
    int nonZero = 0;
    for (int c = -128; c < 128; ++c) nonZero += HexDigitValue(static_cast<char>(c)) != 0;
    EXPECT_EQ(nonZero, 15);  // '1'-'9' and 'A'-'F'
}

TEST(HexDigitValue, PairsDecodeHighDigitFirstAndUnknownDigitsAsZero) {
    const struct {
        std::string pair;
        int32_t value;
    } table[] = {{"7F", 0x7F}, {"0A", 0x0A}, {"a0", 0x00}, {"G1", 0x01}, {"FF", 0xFF},
                 {"10", 0x10}, {"Fg", 0xF0}, {":1", 0x01}, {"C\r", 0xC0}};
    for (const auto& row : table) {
        // The nine header characters put the pair at chars 9 and 10, the first data byte. "G1"
        // then gives 0 * 16 + 1 = 0x01, and "Fg" gives 15 * 16 + 0 = 0xF0.
        const std::string bl = ":10300000" + row.pair;
        auto images = Decoded(bl, {});
        EXPECT_EQ(images->m_anBlImage[0], row.value) << row.pair;
    }
}

// ---------------------------------------------------------------- built-in texts

TEST(BuiltInImages, HaveTheirLengthAndNothingButNulBehind) {
    static_assert(sizeof(BL_IMAGE_HEX) == 9000);
    // 131967 is 3069 * 43, so the array also covers the tail slot behind the 3068 counted ones.
    static_assert(sizeof(FW_IMAGE_HEX) >= 131967);
    // 188 slots of 43 characters. The firmware's 123465 is 2871 slots plus the 12 characters of
    // the end-of-file record and its carriage return.
    EXPECT_EQ(BL_IMAGE_TEXT_LENGTH, 8084u);
    EXPECT_EQ(FW_IMAGE_TEXT_LENGTH, 123465u);
    EXPECT_EQ(std::string_view(BL_IMAGE_HEX, sizeof BL_IMAGE_HEX).find('\0'), 8084u);
    EXPECT_EQ(std::string_view(FW_IMAGE_HEX, sizeof FW_IMAGE_HEX).find('\0'), 123465u);
    // ASSERT stops at the first stray character instead of reporting thousands of them.
    for (std::size_t p = 8084; p < sizeof BL_IMAGE_HEX; ++p) ASSERT_EQ(BL_IMAGE_HEX[p], '\0') << p;
    for (std::size_t p = 123465; p < sizeof FW_IMAGE_HEX; ++p) ASSERT_EQ(FW_IMAGE_HEX[p], '\0') << p;
}

TEST(BuiltInImages, AreUpperCaseHexWithRecordMarksOnly) {
    // The firmware's final carriage return is checked with its end-of-file record.
    for (std::string_view text : {BlText(), FwText().substr(0, FW_IMAGE_TEXT_LENGTH - 1)}) {
        for (std::size_t p = 0; p < text.size(); ++p) {
            const char c = text[p];
            // The end-of-file record starts at 2871 * 43, so its mark falls on a slot start like
            // the others.
            if (p % R == 0)
                ASSERT_EQ(c, ':') << p;
            else
                ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << "char " << p << " is " << int(c);
        }
    }
}

TEST(BuiltInImages, PassTheLayoutCheck) {
    const auto bl = CheckImageLayout(ImageKind::Bootloader, BlText());
    // The message is evaluated only if the expectation fails, and then there is a fault to
    // dereference.
    EXPECT_FALSE(bl) << LayoutFaultMessage("bootloader", *bl);
    const auto fw = CheckImageLayout(ImageKind::Firmware, FwText());
    EXPECT_FALSE(fw) << LayoutFaultMessage("firmware", *fw);
}

TEST(BuiltInImages, BootloaderRecordsAreContiguousWithValidChecksumsButTheLastTwo) {
    for (std::size_t k = 0; k < BL_IMAGE_RECORDS; ++k) {
        const auto record = Slot(BlText(), k);
        // The address is stored high byte first in chars 3 to 6. Record 186, for example, must
        // load at 0x3000 + 0xBA0 = 0x3BA0.
        EXPECT_EQ(256 * ByteOf(record, 3) + ByteOf(record, 5), 0x3000 + 16 * int(k)) << k;
        EXPECT_EQ(record.substr(7, 2), "00") << k;
        if (k < 186) {
            EXPECT_EQ(record.substr(1, 2), "10") << k;
            EXPECT_TRUE(SumsToZero(record, R)) << k;
        }
    }
}

TEST(BuiltInImages, BootloaderLastTwoRecordsKeepCount0EAndChecksum00) {
    for (std::size_t k : {186u, 187u}) {
        // Count 0E announces 14 data bytes, yet the slot still holds 16 pairs. The sums below stop
        // before the checksum: as it is 00 and adds nothing, it could only be valid if the bytes
        // before it already summed to zero.
        const auto record = Slot(BlText(), k);
        EXPECT_EQ(record.substr(1, 2), "0E") << k;
        EXPECT_EQ(record.substr(41, 2), "00") << k;
        EXPECT_EQ(record.substr(9 + 28, 4), "FFFF") << k;  // data bytes 14 and 15
        // "00" is no valid checksum, whether 14 or 16 data bytes are summed.
        EXPECT_FALSE(SumsToZero(record, 9 + 28)) << k;
        EXPECT_FALSE(SumsToZero(record, 9 + 32)) << k;
    }
}

TEST(BuiltInImages, ExactlyNineBootloaderRecordsAreErased) {
    // Collecting addresses rather than counting makes a failure show which records differ. 0x3BB0
    // is record 187, the last one.
    std::set<int> erased;
    for (std::size_t k = 0; k < BL_IMAGE_RECORDS; ++k) {
        const auto record = Slot(BlText(), k);
        if (record.substr(9, 32) == std::string(32, 'F')) erased.insert(256 * ByteOf(record, 3) + ByteOf(record, 5));
    }
    const std::set<int> expected{0x3A60, 0x3A70, 0x3A80, 0x3A90, 0x3AA0, 0x3AB0, 0x3AC0, 0x3AD0, 0x3BB0};
    EXPECT_EQ(erased, expected);
}

TEST(BuiltInImages, FirmwareRecordsShortRecordAndEndOfFile) {
    for (std::size_t k = 0; k < 2870; ++k) {
        const auto record = Slot(FwText(), k);
        ASSERT_EQ(record.substr(0, 3), ":10") << k;
        ASSERT_EQ(256 * ByteOf(record, 3) + ByteOf(record, 5), 0x4000 + 16 * int(k)) << k;
        ASSERT_EQ(record.substr(7, 2), "00") << k;
        ASSERT_TRUE(SumsToZero(record, R)) << k;
        ASSERT_NE(record.substr(9, 32), std::string(32, 'F')) << k;
    }
    // The short record loads at 0x4000 + 16 * 2870 = 0xF360. Its 13 data bytes end at char 34, the
    // checksum takes chars 35 and 36, and six F digits fill the slot up to 43 characters so that
    // the end-of-file record starts on a slot boundary.
    const auto last = Slot(FwText(), 2870);
    EXPECT_EQ(last.substr(0, 9), ":0DF36000");
    EXPECT_TRUE(SumsToZero(last, 9 + 26 + 2));
    EXPECT_NE(last.substr(9, 26), std::string(26, 'F'));
    EXPECT_EQ(last.substr(37), "FFFFFF");
    EXPECT_EQ(FwText().substr(2871 * R), ":00000001FF\r");
}

TEST(BuiltInImages, CarryTheCurrentVersionsWhereTheDeviceReadsThem) {
    const std::size_t bl = kBootloaderVersionAddress - 0x3000;
    // Turns a byte offset into a text position: offset 0x10 is record 1, pair 0, thus char 43 + 9
    // = 52.
    EXPECT_EQ(ByteOf(BlText(), (bl / 16) * R + 9 + 2 * (bl % 16)), '%');
    EXPECT_EQ(BL_VERSION_CURRENT, '%');
    const std::size_t fw = kFirmwareVersionAddress - 0x4000;
    // The low byte is stored first: 0x09 followed by 0x23 makes version 0x2309.
    EXPECT_EQ(ByteOf(FwText(), (fw / 16) * R + 9 + 2 * (fw % 16)), 0x09);
    EXPECT_EQ(ByteOf(FwText(), (fw / 16) * R + 9 + 2 * (fw % 16) + 2), 0x23);
    EXPECT_EQ(FW_VERSION_CURRENT, 0x2309u);
}

// ---------------------------------------------------------------- decoding

class FirmwareImagesDecode : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the large texts are decoded a single time and every test
    // of the fixture sees the same object.
    static void SetUpTestSuite() {
        s_images = std::make_unique<CFirmwareImages>();
        s_images->Decode();
    }
    static void TearDownTestSuite() { s_images.reset(); }
    static std::unique_ptr<CFirmwareImages> s_images;
};
std::unique_ptr<CFirmwareImages> FirmwareImagesDecode::s_images;

TEST_F(FirmwareImagesDecode, CountsAndAddresses) {
    EXPECT_EQ(s_images->m_nBlRecords, 188);
    EXPECT_EQ(s_images->m_nFwRecords, 3068);
    EXPECT_EQ(s_images->m_nFirstAddress, 0x4000);
    // The last address comes from the header of the tail slot. That slot is all NUL in the
    // built-in text, which reads as address 0, and without a carriage return in it the tail count
    // keeps its initial 0.
    EXPECT_EQ(s_images->m_nLastAddress, 0);
    EXPECT_EQ(s_images->m_nTailCount, 0);
    for (int32_t b : s_images->m_anTail) EXPECT_EQ(b, 0);
}

TEST_F(FirmwareImagesDecode, BootloaderBytesIncludingTheLastTwoRecordsWholly) {
    for (std::size_t a = 0; a < 3008; ++a)
        ASSERT_EQ(s_images->m_anBlImage[a], ByteOf(BlText(), (a / 16) * R + 9 + 2 * (a % 16))) << a;
    // Pairs 14 and 15 lie beyond the count of 0E in these records but are decoded all the same.
    for (std::size_t a : {16 * 186 + 14, 16 * 186 + 15, 16 * 187 + 14, 16 * 187 + 15})
        EXPECT_EQ(s_images->m_anBlImage[a], 0xFF) << a;
    for (std::size_t a = 3008; a < std::size(s_images->m_anBlImage); ++a) ASSERT_EQ(s_images->m_anBlImage[a], 0) << a;
    EXPECT_EQ(s_images->m_anBlImage[0x3B90 - 0x3000], '%');
}

TEST_F(FirmwareImagesDecode, FirmwareSlotsRecordsThenShortRecordThenEndOfFileThenZero) {
    const int32_t* fw = s_images->m_anFwImage;
    for (std::size_t a = 0; a < 2870 * 16; ++a)
        ASSERT_EQ(fw[a], ByteOf(FwText(), (a / 16) * R + 9 + 2 * (a % 16))) << a;
    const int32_t* shortSlot = fw + 2870 * 16;
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(shortSlot[i], ByteOf(FwText(), 2870 * R + 9 + 2 * i)) << i;
    // Sixteen pairs are decoded from every slot regardless of its count, so the checksum and two
    // pairs of the filler land behind the 13 data bytes. Whoever uses this slot must know that
    // only the first 13 elements are data.
    EXPECT_EQ(shortSlot[13], ByteOf(FwText(), 2870 * R + 35));  // its checksum
    EXPECT_EQ(shortSlot[14], 0xFF);
    EXPECT_EQ(shortSlot[15], 0xFF);
    const int32_t* eofSlot = fw + 2871 * 16;
    // Pair 0 of this slot is the end-of-file record's own checksum, FF, at chars 9 and 10. The
    // carriage return and the NULs after it decode as zero digits.
    EXPECT_EQ(eofSlot[0], 0xFF);
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(eofSlot[i], 0) << i;
    for (std::size_t a = 2872 * 16; a < std::size(s_images->m_anFwImage); ++a) ASSERT_EQ(fw[a], 0) << a;
    EXPECT_EQ(fw[0x10], 0x09);
    EXPECT_EQ(fw[0x11], 0x23);
}

TEST_F(FirmwareImagesDecode, TwiceGivesTheSameAndLeavesUnfilledElementsAlone) {
    auto again = std::make_unique<CFirmwareImages>();
    // Marks the first element behind the counted records in each array. The 7 has to survive,
    // which shows that decoding writes no further than its records and does not clear the arrays
    // first.
    again->m_anFwImage[3068 * 16] = 7;
    again->m_anBlImage[188 * 16] = 7;
    again->Decode();
    EXPECT_EQ(again->m_anFwImage[3068 * 16], 7);
    EXPECT_EQ(again->m_anBlImage[188 * 16], 7);
    // The marks must go before the comparison, because memcmp covers the whole object.
    again->m_anFwImage[3068 * 16] = 0;
    again->m_anBlImage[188 * 16] = 0;
    EXPECT_EQ(std::memcmp(again.get(), s_images.get(), sizeof(CFirmwareImages)), 0);
    again->Decode();
    EXPECT_EQ(std::memcmp(again.get(), s_images.get(), sizeof(CFirmwareImages)), 0);
}

TEST(FirmwareImagesDecodeText, BootloaderByteCountIsIgnored) {
    // Fills slots 0 to 185 with NUL so that the two handmade records land in slots 186 and 187.
    // Their counts, 0E and 01, are both below 16, yet all 16 pairs are expected.
    std::string bl(186 * R, '\0');
    bl += ":0E3BA000000102030405060708090A0B0C0D5AC300";
    bl += ":013BB00011223344556677889900AABBCCDDEEFF00";
    auto images = Decoded(bl, {});
    const int32_t expected186[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x5A, 0xC3};
    const int32_t expected187[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                     0x99, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(images->m_anBlImage[16 * 186 + i], expected186[i]) << i;
        EXPECT_EQ(images->m_anBlImage[16 * 187 + i], expected187[i]) << i;
    }
}

TEST(FirmwareImagesDecodeText, ReadsPastTheGivenTextAsNul) {
    // Exactly sized, so a read beyond the end is out of bounds (caught under
    // AddressSanitizer) rather than a terminator.
    const std::vector<char> bl{':', '1', '0', '3', '0', '0', '0', '0', '0', 'A'};
    const std::vector<char> fw{':', '1', '0', '4', '0'};
    auto images = std::make_unique<CFirmwareImages>();
    // A value that cannot come from this text: the tail slot lies past its end, reads as NUL and
    // so has no carriage return to set the count.
    images->m_nTailCount = 5;
    images->Decode(bl, fw);
    // Only the high digit 'A' is present; the missing low digit reads as NUL and counts as 0. In
    // the same way the address "40" is completed to 0x4000.
    EXPECT_EQ(images->m_anBlImage[0], 0xA0);
    EXPECT_EQ(images->m_nFirstAddress, 0x4000);
    EXPECT_EQ(images->m_nTailCount, 5);
    // Decoded bytes are never negative, so a total of 0xA0 proves that all other elements are
    // zero.
    int32_t sum = 0;
    for (int32_t b : images->m_anBlImage) sum += b;
    for (int32_t b : images->m_anFwImage) sum += b;
    EXPECT_EQ(sum, 0xA0);
}

// The tail slot: ":10ABCD00", pair j = 0x10 + j, and a carriage return as
// the high digit of pair `crAt` (none when crAt is 16 or more).
std::string TextWithTail(std::size_t crAt) {
    // NULs fill all the counted slots, leaving the tail as the only slot with content.
    std::string fw(kTailSlot, '\0');
    fw += ":10ABCD00";
    for (std::size_t j = 0; j < 16; ++j) {
        fw += j == crAt ? '\r' : '1';
        fw += "0123456789ABCDEF"[j];
    }
    return fw + "00";
}

TEST(FirmwareImagesDecodeText, TailStopsAtACarriageReturnKeepingThePairsBeforeIt) {
    for (std::size_t crAt : {0u, 1u, 7u, 15u, 16u}) {
        SCOPED_TRACE("carriage return at pair " + std::to_string(crAt));
        auto images = std::make_unique<CFirmwareImages>();
        // 99 and -1 cannot result from this text, so they reveal what was left unwritten. With the
        // carriage return at pair 7, the count becomes 7, elements 0 to 6 hold 0x10 to 0x16 and
        // the rest stay -1. Without one, all 16 pairs are stored but the count stays 99, so a full
        // tail cannot be recognised by its count.
        images->m_nTailCount = 99;
        for (auto& b : images->m_anTail) b = -1;
        images->Decode({}, TextWithTail(crAt));
        EXPECT_EQ(images->m_nTailCount, crAt < 16 ? int32_t(crAt) : 99);
        for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(images->m_anTail[j], j < crAt ? int32_t(0x10 + j) : -1) << j;
        EXPECT_EQ(images->m_nLastAddress, 0xABCD);
    }
}

TEST(FirmwareImagesDecodeText, CarriageReturnAsLowDigitDoesNotStopTheTail) {
    std::string fw = TextWithTail(16);
    // Char 16 of the slot, the low digit of pair 3. The pair "13" becomes '1' and a carriage
    // return and decodes as 0x10; pair 15 still arriving shows that reading went on.
    fw[kTailSlot + 9 + 2 * 3 + 1] = '\r';
    auto images = std::make_unique<CFirmwareImages>();
    images->Decode({}, fw);
    EXPECT_EQ(images->m_anTail[3], 0x10);
    EXPECT_EQ(images->m_anTail[15], 0x1F);
    EXPECT_EQ(images->m_nTailCount, 0);
}

TEST(FirmwareImagesDecodeText, NulTailLeavesTheCountAndZeroesTheTail) {
    auto images = std::make_unique<CFirmwareImages>();
    images->Decode({}, TextWithTail(4));
    ASSERT_EQ(images->m_nTailCount, 4);
    // Pair 10 lies behind the earlier stop at 4, so this value tests that a NUL tail overwrites
    // all 16 elements.
    images->m_anTail[10] = 3;
    // Passes the whole arrays, padding included, so the tail's NULs are really read from the
    // array. The count of 4 from the previous call outlives this one; a caller reusing an object
    // has to reset it.
    images->Decode(std::span<const char>(BL_IMAGE_HEX), std::span<const char>(FW_IMAGE_HEX));
    EXPECT_EQ(images->m_nTailCount, 4);
    for (int32_t b : images->m_anTail) EXPECT_EQ(b, 0);
    EXPECT_EQ(images->m_nLastAddress, 0);
}

// ---------------------------------------------------------------- layout check

struct MalformedCase {
    const char* name;
    ImageKind kind;
    // Changes a copy of a valid built-in text, so each case starts from an accepted image. The
    // expected record and position count from zero, and the position is relative to the whole
    // text.
    std::function<void(std::string&)> damage;
    std::size_t record;
    std::size_t position;
    const char* reason;  // part of the reason
};

// Replaces as many characters as it writes, so all later positions stay valid.
void Put(std::string& text, std::size_t p, std::string_view s) { text.replace(p, s.size(), s); }
// Returns a different but still valid digit, so that the checksum is at fault and not the
// character.
char Other(char c) { return c == '0' ? '1' : '0'; }

TEST(ImageLayoutCheck, RefusesMalformedTextsWithRecordPositionAndReason) {
    using K = ImageKind;
    const std::size_t bl186 = 186 * R, eof = 2871 * R;
    // Faults in a field are expected at its first character: changing char 42 of a record reports
    // its checksum at 41. A bad character is reported where it stands, and a missing one at the
    // text's length. Changing a count, type or address also spoils the checksum, so these cases
    // fix that the field is named first. In the dropped-record case, record 101 moves into slot
    // 100 and brings 0x4000 + 16 * 101 = 0x4650 where 0x4640 is due.
    const MalformedCase cases[] = {
        {"bootloader one short", K::Bootloader, [](std::string& t) { t.pop_back(); }, 187, 8083, "ends after 8083"},
        {"bootloader line end", K::Bootloader, [](std::string& t) { t += "\r\n"; }, 188, 8084, "unexpected"},
        {"bootloader empty", K::Bootloader, [](std::string& t) { t.clear(); }, 0, 0, "ends after 0"},
        {"lower-case digit", K::Bootloader, [](std::string& t) { t[5 * R + 9] = 'a'; }, 5, 5 * R + 9, "lower-case"},
        {"lower-case in a loose record", K::Bootloader, [=](std::string& t) { t[bl186 + 41] = 'e'; }, 186, bl186 + 41,
         "lower-case"},
        {"not a digit", K::Bootloader, [](std::string& t) { t[5 * R + 12] = 'G'; }, 5, 5 * R + 12, "not a hex digit"},
        {"missing mark", K::Bootloader, [](std::string& t) { t[7 * R] = ';'; }, 7, 7 * R, "':'"},
        {"bad checksum", K::Bootloader, [](std::string& t) { t[10 * R + 42] = Other(t[10 * R + 42]); }, 10, 10 * R + 41,
         "checksum"},
        {"non-contiguous address", K::Bootloader, [](std::string& t) { Put(t, 20 * R + 3, "3150"); }, 20, 20 * R + 3,
         "load address 3150, expected 3140"},
        {"byte count", K::Bootloader, [](std::string& t) { Put(t, 3 * R + 1, "0F"); }, 3, 3 * R + 1, "byte count 0F"},
        {"record type", K::Bootloader, [](std::string& t) { Put(t, 3 * R + 7, "01"); }, 3, 3 * R + 7, "record type 01"},
        {"loose record address", K::Bootloader, [=](std::string& t) { Put(t, bl186 + 5, "B0"); }, 186, bl186 + 3,
         "load address 3BB0, expected 3BA0"},

        {"firmware one short", K::Firmware, [](std::string& t) { t.pop_back(); }, 2871, 123464,
         "missing the carriage return"},
        {"firmware LF for CR", K::Firmware, [](std::string& t) { t.back() = '\n'; }, 2871, 123464, "carriage return"},
        {"firmware extra line end", K::Firmware, [](std::string& t) { t += '\n'; }, 2871, 123465, "unexpected"},
        {"missing end-of-file record", K::Firmware, [=](std::string& t) { t.resize(eof); }, 2871, eof,
         "missing the end-of-file record"},
        {"end-of-file record cut", K::Firmware, [=](std::string& t) { t.resize(eof + 5); }, 2871, eof + 5, "cut short"},
        {"wrong end-of-file record", K::Firmware, [=](std::string& t) { t[eof + 10] = 'E'; }, 2871, eof + 10,
         "end-of-file record"},
        {"missing short record", K::Firmware, [](std::string& t) { t.resize(2870 * R); }, 2870, 2870 * R, "ends after"},
        {"firmware lower-case", K::Firmware, [](std::string& t) { t[2000 * R + 20] = 'b'; }, 2000, 2000 * R + 20,
         "lower-case"},
        {"firmware bad checksum", K::Firmware, [](std::string& t) { t[2869 * R + 41] = Other(t[2869 * R + 41]); }, 2869,
         2869 * R + 41, "checksum"},
        {"firmware non-contiguous", K::Firmware, [](std::string& t) { Put(t, 1000 * R + 3, "4000"); }, 1000,
         1000 * R + 3, "load address 4000, expected 7E80"},
        {"firmware dropped record", K::Firmware, [](std::string& t) { t.erase(100 * R, R); }, 100, 100 * R + 3,
         "load address 4650, expected 4640"},
        {"short record count", K::Firmware, [](std::string& t) { Put(t, 2870 * R + 1, "10"); }, 2870, 2870 * R + 1,
         "byte count 10, expected 0D"},
        {"short record checksum", K::Firmware, [](std::string& t) { t[2870 * R + 36] = Other(t[2870 * R + 36]); }, 2870,
         2870 * R + 35, "checksum"},
        {"short record pad", K::Firmware, [](std::string& t) { t[2870 * R + 40] = 'E'; }, 2870, 2870 * R + 40,
         "FFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(c.kind == K::Bootloader ? BlText() : FwText());
        c.damage(text);
        const auto fault = CheckImageLayout(c.kind, text);
        // Has to be an ASSERT, since the next lines dereference the fault.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->record, c.record);
        EXPECT_EQ(fault->position, c.position);
        EXPECT_NE(fault->reason.find(c.reason), std::string::npos) << fault->reason;
    }
}

TEST(ImageLayoutCheck, BootloaderLastTwoRecordsCountAndChecksumAreNotChecked) {
    std::string text(BlText());
    // Both replacements are valid hex digits. Digits and addresses of these two records are still
    // checked, as the loose-record cases above show.
    Put(text, 186 * R + 1, "0C");
    Put(text, 187 * R + 41, "7A");
    EXPECT_FALSE(CheckImageLayout(ImageKind::Bootloader, text));
}

TEST(ImageLayoutCheck, MessageNamesFileRecordAndCharacter) {
    std::string text(FwText());
    // Record 3 starts at 3 * 43 = 129, so this is char 139, the position expected in the message.
    text[3 * R + 10] = 'c';
    const auto fault = CheckImageLayout(ImageKind::Firmware, text);
    ASSERT_TRUE(fault);
    EXPECT_EQ(LayoutFaultMessage("fw.hex", *fault), "fw.hex: record 3 (char 139): lower-case hex digit 'c'");
}

TEST(ImageLayoutCheck, FormatsRecordsWithTheirChecksum) {
    const uint8_t data[] = {0x02, 0x33, 0x7A};
    // The bytes 03, 00, 30, 00, 02, 33 and 7A add up to 0xE2, and 0x100 - 0xE2 gives the checksum
    // 1E. Empty data is allowed and yields the end-of-file record.
    EXPECT_EQ(FormatHexRecord(0x0030, 0x00, data), ":0300300002337A1E");
    EXPECT_EQ(FormatHexRecord(0x0000, 0x01, {}), ":00000001FF");
}

}  // namespace
}  // namespace korvane
