// The update procedure against a scripted bootloader: what it writes for
// which versions, its blocks, waits and records, and every way it stops
// short without marking the update complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string>

#include "flash/update_procedure.h"
#include "core/system_texts.h"
#include "support/scripted_bootloader.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using ScriptedUpdateTest = testing::ScriptedBootloaderTest;
using ScriptedSetup = testing::ScriptedBootloader;
using testing::PlainDevice;

const std::string kSendError = system_text::kSendError;

TEST_F(ScriptedUpdateTest, BlockRequestsCarryTheirAddressDataAndChecks) {
    device->versionCharacter = '$';
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    const std::vector<Bytes> writes = Of(FLASH_CMD_WRITE);
    ASSERT_EQ(writes.size(), 47u + 767u + 1u);
    EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 8), (Bytes{7, 1, 0, 0x00, 0x30, 1, 0, 8}));
    EXPECT_EQ(writes[0][72], 0x6E);
    EXPECT_EQ(Bytes(writes[47].begin(), writes[47].begin() + 8), (Bytes{7, 1, 0, 0x00, 0x40, 0, 0, 8}));
    EXPECT_EQ(writes[47][72], 0x5F);
    for (size_t j = 0; j < 47 + 767; ++j) {
        const Bytes& r = writes[j];
        ASSERT_EQ(r.size(), 74u);
        const bool bootloader = j < 47;
        const size_t block = bootloader ? j : j - 47;
        EXPECT_EQ(Address(r), (bootloader ? 0x3000u : 0x4000u) + 64 * block);
        EXPECT_EQ(r[2], block % 256);  // the counter wraps: the 257th block carries 0
        const int32_t* image = bootloader ? images->m_anBlImage : images->m_anFwImage;
        for (size_t i = 0; i < 64; ++i) ASSERT_EQ(r[8 + i], image[64 * block + i] & 0xFF) << j;
        EXPECT_EQ(static_cast<uint8_t>(std::accumulate(r.begin(), r.end(), 0u)), FLASH_CHECK_BASE);
    }
    EXPECT_EQ(Address(writes[46]), 0x3B80u);
    EXPECT_EQ(Address(writes[47 + 766]), 0xFF80u);
    // The end-of-image records, byte for byte in their headers and checks.
    const Bytes& first = writes.back();
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), (Bytes{7, 1, 1, 0xC0, 0x1F, 1, 0, 8}));
    EXPECT_EQ(first[72], 0xBE);
    EXPECT_EQ(first[73], 0x3F);
    EXPECT_EQ(first[64], 0x00);
    const Bytes closing = Of(FLASH_CMD_VERIFY).back();
    EXPECT_EQ(Bytes(closing.begin(), closing.begin() + 8), (Bytes{7, 2, 2, 0xC0, 0x1F, 1, 0, 8}));
    EXPECT_EQ(closing[72], 0xBC);
    EXPECT_EQ(dialog.statusTexts.back(), "769 / 770 ");
    EXPECT_TRUE(dialog.messages.empty());
}

struct PlanCase {
    const char* name;
    uint8_t blVersion;
    uint32_t fwVersion;
    size_t unlocks, erases, bootloaderBlocks, firmwareBlocks, endRecords;
    friend std::ostream& operator<<(std::ostream& os, const PlanCase& c) { return os << c.name; }
};

class UpdatePlan : public ScriptedUpdateTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(UpdatePlan, WritesWhatTheVersionsCallFor) {
    const PlanCase& c = GetParam();
    device->versionCharacter = c.blVersion;
    digitizer.m_nFwVersion = c.fwVersion;
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    size_t bootloaderBlocks = 0, firmwareBlocks = 0, endRecords = 0;
    for (const Bytes& r : Of(FLASH_CMD_WRITE)) {
        if (Address(r) == END_OF_IMAGE_ADDRESS)
            ++endRecords;
        else if (r[5] == FLASH_AREA_BOOTLOADER)
            ++bootloaderBlocks;
        else
            ++firmwareBlocks;
    }
    endRecords += Of(FLASH_CMD_VERIFY).size();
    EXPECT_EQ(Of(FLASH_CMD_UNLOCK).size(), c.unlocks);
    EXPECT_EQ(Of(FLASH_CMD_ERASE).size(), c.erases);
    EXPECT_EQ(bootloaderBlocks, c.bootloaderBlocks);
    EXPECT_EQ(firmwareBlocks, c.firmwareBlocks);
    EXPECT_EQ(endRecords, c.endRecords);
    EXPECT_EQ(device->requests.back(), ([] {
                  Bytes r(74, 0);
                  r[0] = 7;
                  r[1] = 3;
                  return r;
              })());
    EXPECT_EQ(CountOf({2, 2}), 1u);
    EXPECT_TRUE(dialog.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdatePlan,
                         ::testing::Values(PlanCase{"current", '%', 0x2309, 0, 0, 0, 0, 0},
                                           PlanCase{"bootloader_only", '$', 0x2309, 1, 1, 47, 0, 0},
                                           PlanCase{"firmware_only", '%', 0x2308, 1, 4, 0, 767, 2},
                                           PlanCase{"both", '$', 0x2307, 1, 5, 47, 767, 2}));

TEST_F(ScriptedUpdateTest, WaitsAreTheProtocols) {
    device->versionCharacter = '$';
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    std::vector<uint32_t> expected = {100, 50, 50, 2000, 1200, 1200, 3500, 4000, 50};
    expected.insert(expected.end(), 47, 50);
    expected.push_back(500);
    expected.insert(expected.end(), 767, 50);
    expected.insert(expected.end(), {30, 50, 150});
    EXPECT_EQ(clock.Waits(), expected);
}

TEST_F(ScriptedUpdateTest, ABootloaderBlockRefusedEndsOnlyThatLoopAndTheUpdateStaysIncomplete) {
    device->versionCharacter = '$';
    // Answers in order: check, query, unlock, five erases, then the first bootloader block.
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFD, '$'}, {8, 6, 0, 0}, {8, 0, 4, 0}, {8, 0, 3, 0},
                       {8, 0, 2, 0}, {8, 0, 1, 0},      {8, 0, 0, 0}, {8, 1, 0, 5}};
    const UpdateOutcome outcome = RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kBootloaderBlockFail});
    EXPECT_EQ(Of(FLASH_CMD_WRITE).size(), 1u + 767u);  // the firmware still follows, but no end-of-image record
    EXPECT_TRUE(Of(FLASH_CMD_VERIFY).empty());
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::Incomplete);
    EXPECT_EQ(device->requests.back()[1], FLASH_CMD_RESET_START);
    EXPECT_NE(std::find(dialog.statusTexts.begin(), dialog.statusTexts.end(),
                        "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x1 , pGetFeature[2] = 0x0 , pGetFeature[3] = 0x5 , "
                        "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0"),
              dialog.statusTexts.end());
}

// A block the device did not carry out is never counted as written, and an
// image missing a block is never marked complete.
TEST_F(ScriptedUpdateTest, AFirmwareBlockWithAFailureStatusIsRefused) {
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFD, '%'}, {8, 6, 0, 0}, {8, 0, 3, 0}, {8, 0, 2, 0},
                       {8, 0, 1, 0}, {8, 0, 0, 0},      {8, 1, 0, 0}, {8, 1, 1, 5}};
    const UpdateOutcome outcome = RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kFirmwareBlockFail});
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x1 , pGetFeature[2] = 0x1 , pGetFeature[3] = 0x5 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    EXPECT_EQ(Of(FLASH_CMD_WRITE).size(), 2u);  // the loop stops; no end-of-image record
    EXPECT_TRUE(Of(FLASH_CMD_VERIFY).empty());
    EXPECT_EQ(device->requests.back()[1], FLASH_CMD_RESET_START);
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::Incomplete);
    EXPECT_TRUE(outcome.restarted);
}

class ThirdBlockSendFails : public ScriptedUpdateTest {
protected:
    static emu::EmulatedDeviceConfig Config() {
        auto config = Pen();
        config.failSend.nth = 8 + 3;  // switch, check, query, unlock, four erases, then the blocks
        return config;
    }
    ThirdBlockSendFails() : ScriptedUpdateTest(Config()) {}
};

TEST_F(ThirdBlockSendFails, TheNextBlockCarriesItsOwnDataAndTheSameCounter) {
    const UpdateOutcome outcome = RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{kSendError});
    const std::vector<Bytes> writes = Of(FLASH_CMD_WRITE);
    ASSERT_EQ(writes.size(), 766u);  // the missed block keeps the end-of-image records back
    EXPECT_TRUE(Of(FLASH_CMD_VERIFY).empty());
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::Incomplete);
    EXPECT_EQ(Address(writes[2]), 0x4000u + 3 * 64);
    EXPECT_EQ(writes[2][2], 2);  // what block 2 carried
    EXPECT_EQ(writes[2][8], images->m_anFwImage[3 * 64] & 0xFF);
    EXPECT_EQ(writes[3][2], 3);
}

// Erasing with nothing to write back, then marking the erased image
// complete, would leave a device without firmware that says all is well.
TEST_F(ScriptedUpdateTest, NeverDecodedImagesSendNothing) {
    const auto blank = std::make_unique<CFirmwareImages>();
    const UpdateOutcome outcome = RunUpdateProcedure(link, *blank, {}, digitizer.m_nFwVersion);
    EXPECT_TRUE(device->requests.empty());
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_NE(dialog.messages[0].find("not decoded"), std::string::npos);
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::NotStarted);
}

// The end-of-image records are carried out only when the device echoes them
// with status 0; anything else is reported and leaves the update incomplete.
TEST(EndOfImageRecords, OnlyAnswersWithStatusZeroCompleteTheUpdate) {
    struct Case {
        const char* name;
        Bytes first, closing;
        std::vector<std::string> messages;
        UpdateOutcome::Result result;
    };
    using Result = UpdateOutcome::Result;
    const Case cases[] = {
        {"both carried out", {8, 1, 1, 0}, {8, 2, 2, 0}, {}, Result::Complete},
        {"wrong counters",
         {8, 1, 2, 0},
         {8, 2, 3, 0},
         {system_text::kFirstEndRecordFail, system_text::kClosingRecordFail},
         Result::Incomplete},
        {"marker block not written",
         {8, 1, 1, 4},
         {8, 2, 2, 0},
         {system_text::kFirstEndRecordFail},
         Result::Incomplete},
        {"marker block not equal", {8, 1, 1, 0}, {8, 2, 2, 5}, {system_text::kClosingRecordFail}, Result::Incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSetup f;
        f.device->answers = {{8, 7, 0, 6}, {8, 4, 0xFD, '%'}, {8, 6, 0, 0}, {8, 0, 3, 0},
                             {8, 0, 2, 0}, {8, 0, 1, 0},      {8, 0, 0, 0}};
        for (int j = 0; j < 767; ++j) f.device->answers.push_back({8, 1, static_cast<uint8_t>(j), 0});
        f.device->answers.push_back(c.first);
        f.device->answers.push_back(c.closing);
        const UpdateOutcome outcome = RunUpdateProcedure(f.link, *f.images, {}, f.digitizer.m_nFwVersion);
        EXPECT_EQ(f.dialog.messages, c.messages);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(f.device->requests.back()[1], FLASH_CMD_RESET_START);
    }
}

TEST_F(ScriptedUpdateTest, NoBootloaderVersionMeansNoWrite) {
    device->fallback = {8, 4, 0xFD, 0};
    device->answers = {{8, 7, 0, 6}};
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{"ERROR"});
    std::vector<uint32_t> waits = {100};  // the switch; then 50 ms between the ten queries, none after the last
    waits.insert(waits.end(), 9, 50);
    waits.push_back(150);
    EXPECT_EQ(clock.Waits(), waits);
    EXPECT_TRUE(Of(FLASH_CMD_UNLOCK).empty());
    EXPECT_EQ(device->requests.back()[1], FLASH_CMD_RESET_START);
}

// A switch the device does not take is tried ten times, 50 ms apart, each
// failed send said (a failure the update gets past is still shown), then
// system_text::kEnterFlashError; one that finds the device gone from the bus, or that
// it left unanswered until the transport gave up, is not tried again, and
// its failure is the one message. Either way the device is closed, and no
// reset follows.
struct FailedSwitchCase {
    int error;
    size_t tries;
    size_t waits;  // of 50 ms
    std::vector<std::string> messages;
    DeviceLoss lost;
    friend std::ostream& operator<<(std::ostream& os, const FailedSwitchCase& c) { return os << "errno " << c.error; }
};
class FailedSwitch : public ScriptedUpdateTest, public ::testing::WithParamInterface<FailedSwitchCase> {};

TEST_P(FailedSwitch, ClosesTheDeviceAndSendsNoReset) {
    device->setError = GetParam().error;
    const UpdateOutcome outcome = RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, GetParam().messages);
    EXPECT_EQ(Requests(), std::vector<Bytes>(GetParam().tries, Bytes{REPORT_ID_FLASH_SWITCH, FLASH_SWITCH_ENTER}));
    EXPECT_EQ(clock.Waits(), std::vector<uint32_t>(GetParam().waits, 50));
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::NotStarted);
    EXPECT_EQ(outcome.lost, GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedSwitch,
                         ::testing::Values(FailedSwitchCase{EIO, 10, 10,
                                                            [] {
                                                                std::vector<std::string> said(10, kSendError);
                                                                said.push_back(system_text::kEnterFlashError);
                                                                return said;
                                                            }(),
                                                            DeviceLoss::None},
                                           FailedSwitchCase{ENODEV, 1, 0, {kSendError}, DeviceLoss::Disconnected},
                                           FailedSwitchCase{
                                               kUnansweredErrno, 1, 0, {kSendError}, DeviceLoss::StoppedAnswering}));

// A device whose firmware hangs half-way costs the transport's timeout once:
// the first request it leaves unanswered (the 301st, the answer to the
// 143rd firmware block) ends the update there, said once, and nothing more
// is sent to it, not even the restart.
class HungDevice : public ScriptedUpdateTest {
protected:
    static emu::EmulatedDeviceConfig Hanging() {
        emu::EmulatedDeviceConfig config = ScriptedSetup::Pen();
        config.stallAfter = 301;
        return config;
    }
    HungDevice() : ScriptedUpdateTest(Hanging()) { bus->UseTransportClock(clock); }
};

TEST_F(HungDevice, EndsTheUpdateAtTheFirstRequestLeftUnanswered) {
    const UpdateOutcome outcome = RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(outcome.lost, DeviceLoss::StoppedAnswering);
    EXPECT_EQ(outcome.result, UpdateOutcome::Result::Incomplete);
    EXPECT_EQ(outcome.reason, "the device stopped answering");
    EXPECT_EQ(outcome.firmwareBlocks.written, 142);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{ReadError(kUnansweredErrno, 8, 4)});
    // The transport's one wait ends the run: no retry, no other step after it.
    EXPECT_EQ(clock.Waits().back(), 5000u);
    EXPECT_EQ(std::count(clock.Waits().begin(), clock.Waits().end(), 5000u), 1);
    EXPECT_EQ(device->requests.size(), 151u);  // the last the 143rd block's
    EXPECT_TRUE(Of(FLASH_CMD_RESET_START).empty());
}

class NotAPen : public ScriptedUpdateTest {
protected:
    NotAPen() : ScriptedUpdateTest(PlainDevice(0, "emu/tarv", testing::SimpleCollection(0x0D, 0x04))) {}
};

TEST_F(NotAPen, GetsNothingAndNothingIsShown) {
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_TRUE(device->requests.empty());
    EXPECT_TRUE(dialog.messages.empty());
}

class RunningBootloader : public ScriptedUpdateTest {
protected:
    RunningBootloader() : ScriptedUpdateTest(PlainDevice(0, "emu/no-marker", emu::TarvoBootloaderDescriptor())) {}
};

TEST_F(RunningBootloader, GetsNoSwitchAndNoMarkerTest) {
    RunUpdateProcedure(link, *images, {}, digitizer.m_nFwVersion);
    EXPECT_EQ(CountOf({2, 2}), 0u);
    EXPECT_EQ(Bytes(device->requests.front().begin(), device->requests.front().begin() + 2), (Bytes{7, 7}));
    EXPECT_EQ(Of(FLASH_CMD_WRITE).size(), 767u + 1u);
}

}  // namespace
}  // namespace korvane
