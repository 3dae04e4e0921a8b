// Flash verify against a scripted bootloader: every block, the tail and the
// closing record, its waits, its dump, and what fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/control_ids.h"
#include "core/system_texts.h"
#include "flash/flash_verify.h"
#include "support/scripted_bootloader.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using ScriptedUpdateTest = testing::ScriptedBootloaderTest;
using ScriptedSetup = testing::ScriptedBootloader;

// With no answers scripted, the device finds every request equal, so verify runs to its end and
// the whole order can be pinned: 767 blocks, the tail, the closing record, then the reset request.
TEST_F(ScriptedUpdateTest, VerifySendsEveryBlockThenTailAndClosing) {
    VerifyFlash(link, *images);
    const std::vector<Bytes> verifies = Of(FLASH_CMD_VERIFY);
    ASSERT_EQ(verifies.size(), 767u + 2u);
    EXPECT_EQ(Bytes(verifies[0].begin(), verifies[0].begin() + 8), (Bytes{7, 2, 0, 0, 0x40, 0, 0, 8}));
    EXPECT_EQ(verifies[0][72], 0x5E);
    // Byte 2 is the block's index cut to eight bits, so it wraps after 255: 256 & 0xFF is 0.
    EXPECT_EQ(verifies[256][2], 0);  // the 257th block
    const Bytes& tail = verifies[767];
    EXPECT_EQ(Address(tail), 0u);
    EXPECT_TRUE(std::all_of(tail.begin() + 8, tail.begin() + 72, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(tail[73], 0x40);
    EXPECT_EQ(dialog.statusTexts.back(), "769 / 769 ");
    EXPECT_TRUE(dialog.messages.empty());
    const std::string dump = dialog.GetItemText(IDC_REPORT_BOX);
    EXPECT_EQ(dump.rfind("7 2 0 0 40 0 0 8 \r\n", 0), 0u);
    // A 74-byte request breaks its dump after bytes 8, 16 and so on up to 72, nine times, and the
    // two bytes left over get no break. The exact count also shows that the tail and the closing
    // record are not dumped.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 767 * 9);
    EXPECT_EQ(device->requests.back()[1], FLASH_CMD_RESET_START);
}

// Comparing nothing must not pass for a verified flash.
TEST_F(ScriptedUpdateTest, VerifyWaitsAreTheProtocols) {
    EXPECT_TRUE(VerifyFlash(link, *images).verified);
    std::vector<uint32_t> expected = {100, 10};  // the switch; after Check Flash
    // One 30 for each of the 769 verify requests, tail and closing record included. The list is
    // compared whole, so an added, dropped or reordered wait fails the test.
    expected.insert(expected.end(), 767 + 2, 30);
    expected.push_back(150);
    EXPECT_EQ(clock.Waits(), expected);
}

// Each refused switch is said as the failed send it is, not as a read.
TEST(VerifySwitch, EveryRefusedSwitchIsReportedThenTheDeviceIsClosed) {
    auto config = ScriptedSetup::Pen();
    // The sends are refused while the device is still present, so the switch uses up its ten
    // tries. A device gone from the bus would end verify at the first request instead.
    config.failSend.always = true;
    ScriptedSetup f(config);
    EXPECT_FALSE(VerifyFlash(f.link, *f.images).verified);
    std::vector<std::string> expected(10, system_text::kSendError);
    expected.push_back(system_text::kEnterFlashError);
    EXPECT_EQ(f.dialog.messages, expected);
    // Each failed try is followed by a 50. None of the waits of a run that got past the switch
    // (100, 10, 30) appears, so verify ended there.
    EXPECT_EQ(f.clock.Waits(), std::vector<uint32_t>(10, 50));
    EXPECT_EQ(f.digitizer.m_hDevice, kNoDevice);
    EXPECT_TRUE(f.device->requests.empty());  // no reset request either
}

TEST_F(ScriptedUpdateTest, VerifyWithNothingDecodedOrNoDeviceComparesNothingAndSaysSo) {
    const auto blank = std::make_unique<CFirmwareImages>();
    EXPECT_FALSE(VerifyFlash(link, *blank).verified);
    // The first call had an open device and lacked only the images; the second has decoded images
    // and lacks only the device, so each message has a single cause.
    CloseDevice(*bus, digitizer);
    EXPECT_FALSE(VerifyFlash(link, *images).verified);
    // Both conditions are checked before the switch, so neither call sends anything or shows
    // progress.
    EXPECT_TRUE(device->requests.empty());
    ASSERT_EQ(dialog.messages.size(), 2u);
    EXPECT_NE(dialog.messages[0].find("not decoded"), std::string::npos);
    EXPECT_NE(dialog.messages[1].find("no device is open"), std::string::npos);
    EXPECT_TRUE(dialog.statusTexts.empty());
}

TEST_F(ScriptedUpdateTest, VerifyStopsAtAMismatchButStillResets) {
    // The switch is sent without a read, so the first answer goes to Check Flash. The next two
    // answer the first two blocks: byte 2 repeats the block's counter and byte 3 is the status,
    // where 1 marks the second block as different.
    device->answers = {{8, 7, 0, 6}, {8, 2, 0, 0}, {8, 2, 1, 1}};
    const VerifyOutcome outcome = VerifyFlash(link, *images);
    EXPECT_EQ(outcome.equal, 1);
    ASSERT_TRUE(outcome.difference.has_value());
    EXPECT_EQ(outcome.difference->kind, VerifyDifference::Kind::Block);
    // Requests are counted from one here, while the counter byte starts at zero: the second block
    // is request 2 with counter 1.
    EXPECT_EQ(outcome.difference->request, 2);
    EXPECT_EQ(outcome.difference->address, 0x4040u);  // the second block's, as its request carries it
    EXPECT_EQ(Address(Of(FLASH_CMD_VERIFY)[1]), 0x4040u);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kVerifyBlockFail});
    EXPECT_EQ(Of(FLASH_CMD_VERIFY).size(), 2u);  // no tail, no closing record
    // The text shows six bytes although the scripted answer has four; the two left out read as 0.
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x2 , pGetFeature[2] = 0x1 , pGetFeature[3] = 0x1 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    EXPECT_EQ(device->requests.back()[1], FLASH_CMD_RESET_START);
}

// The tail's status is not judged; a closing record the device did not find
// equal fails verify.
TEST(VerifyTail, RefusalsAreReportedAndFailVerify) {
    using Kind = VerifyDifference::Kind;
    struct Case {
        const char* name;
        Bytes tail, closing;
        std::vector<std::string> messages;
        // Empty when nothing differed. A wrong tail does not keep the closing record from being
        // judged, so both can be reported while this stays at the tail.
        std::optional<Kind> first;  // the first request the device found different
        // The 767 blocks, plus one for an accepted tail and one for an accepted closing record:
        // 769, 768 or 767 in these cases.
        int equal;
    };
    // The closing record's accepted answer carries 2 in byte 2, not the 0 that counting on from
    // the tail would give (768 & 0xFF).
    const Case cases[] = {
        {"all equal", {8, 2, 0xFF, 0}, {8, 2, 2, 0}, {}, std::nullopt, 769},
        {"tail with any status", {8, 2, 0xFF, 5}, {8, 2, 2, 0}, {}, std::nullopt, 769},
        // 767 & 0xFF is 0xFF
        {"wrong counters",
         {8, 2, 0, 5},
         {8, 2, 9, 0},
         {system_text::kVerifyTailFail, system_text::kClosingRecordFail},
         Kind::Tail,
         767},
        {"marker block not equal",
         {8, 2, 0xFF, 0},
         {8, 2, 2, 5},
         {system_text::kClosingRecordFail},
         Kind::ClosingRecord,
         768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSetup f;
        f.device->answers = {{8, 7, 0, 6}};
        // The cast wraps the counter just as the requests do, so the 257th block is answered with
        // 0. Without it the braces would reject the narrowing from int.
        for (int j = 0; j < 767; ++j) f.device->answers.push_back({8, 2, static_cast<uint8_t>(j), 0});
        f.device->answers.push_back(c.tail);
        f.device->answers.push_back(c.closing);
        const VerifyOutcome outcome = VerifyFlash(f.link, *f.images);
        EXPECT_EQ(outcome.verified, c.messages.empty());
        EXPECT_EQ(f.dialog.messages, c.messages);
        // Wrapping the kind in an optional gives both arms a common type; a bare Kind and nullopt
        // have none.
        EXPECT_EQ(outcome.difference ? std::optional<Kind>(outcome.difference->kind) : std::nullopt, c.first);
        EXPECT_EQ(outcome.equal, c.equal);
    }
}

TEST(BlockDump, BreaksAfterEveryEightBytesButTheChecks) {
    Bytes request(74);
    // Each byte holds its own index, so the dump shows positions directly, in hex without leading
    // zeros: the last two, 48 and 49, are indices 72 and 73.
    for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i);
    const std::string dump = BlockDump(request);
    EXPECT_EQ(dump.substr(0, 20), "0 1 2 3 4 5 6 7 \r\n8 ");
    EXPECT_EQ(dump.substr(dump.size() - 14), "46 47 \r\n48 49 ");
}

}  // namespace
}  // namespace korvane
