// The version check: into the bootloader, the query, the verdict and the
// way out.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/version_check.h"
#include "core/system_texts.h"
#include "hid/discovery/digitizer.h"
#include "support/scripted_bootloader.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;
using Waits = std::vector<uint32_t>;

// --- Version

TEST(VersionVerdict, CorrectOnlyForTheCurrentBootloaderAndFirmware) {
    EXPECT_EQ(VersionVerdictText('%', 0x2309), "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309\r\nCorrect\r\nClose ");
    EXPECT_EQ(VersionVerdictText('%', 0x2308), "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2308\r\nUpdate FW ");
    EXPECT_EQ(VersionVerdictText('$', 0x2309), "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2309\r\nUpdate FW ");
}

class VersionCommandTest : public FlashCommandTest {
protected:
    void SetUp() override { CloseDevice(*bus, digitizer); }  // the command finds the device itself
    // The check from what the device record knows of the bootloader.
    VersionCheckOutcome Check() { return VersionCheck(link, finder, {digitizer.m_bFlashMode, digitizer.m_nBlVersion}); }
};

TEST_F(VersionCommandTest, ShowsTheVersionsAndLeavesTheBootloader) {
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFD, '$'}};
    const VersionCheckOutcome outcome = Check();
    EXPECT_EQ(dialog.statusTexts.back(), "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307\r\nUpdate FW ");
    EXPECT_TRUE(outcome.checked);
    EXPECT_EQ(outcome.bootloader.version, '$');
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{7, 7}, {7, 4, 0xFD}, {7, 3}}));
    EXPECT_EQ(clock.Waits(), Waits{150});
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(recording.openHandles, 0);
}

TEST_F(VersionCommandTest, NeverAcceptedVersionCharacterLeavesNoText) {
    device->answers = {{8, 7, 0, 6}};
    device->fallback = {8, 4, 0xFD, '&'};
    digitizer.m_nBlVersion = '%';
    const VersionCheckOutcome outcome = Check();
    EXPECT_EQ(dialog.statusTexts, std::vector<std::string>{""});
    EXPECT_FALSE(outcome.checked);
    EXPECT_EQ(outcome.bootloader.version, '%');
    EXPECT_EQ(Requests().size(), 1u + 10u + 1u);
    EXPECT_EQ(Requests().back(), (Bytes{7, 3}));
    EXPECT_EQ(clock.Waits(), Waits{150});
}

TEST_F(VersionCommandTest, AnAnswerToAnotherRequestIsShownAsANumber) {
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFE, 0}, {8, 4, 0xFD, '%'}};
    Check();
    ASSERT_GE(dialog.statusTexts.size(), 2u);
    EXPECT_EQ(dialog.statusTexts[1], "804fe00 ");
    EXPECT_EQ(dialog.statusTexts[2], "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2307\r\nUpdate FW ");
    EXPECT_EQ(clock.Waits(), Waits{150});  // the next try follows at once
}

TEST_F(VersionCommandTest, WithoutFlashModeNoQueryIsSentButTheLeaveIs) {
    device->fallback = {8, 7, 0, 0};
    Check();
    const std::vector<Bytes> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{7, 4, 0xFD}), 0);
    EXPECT_EQ(requests.back(), (Bytes{7, 3}));
    // Check Flash ten times, then ten passes of switch, 50 ms, Check Flash (ten tries), 50 ms.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{2, 2}), 10);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{7, 7}), 10 + 10 * 10);
    EXPECT_EQ(clock.Waits().back(), 150u);
}

// With no digitizer found there is nothing to ask: discovery has said so,
// and no request goes out to fail on no device.
class VersionWithoutADigitizer : public FlashCommandTest {
protected:
    VersionWithoutADigitizer() : FlashCommandTest(testing::PlainDevice(0, "emu/pen", emu::TarvoFirmwareDescriptor())) {}
    void SetUp() override { CloseDevice(*bus, digitizer); }
};

TEST_F(VersionWithoutADigitizer, SendsNothingAndSaysOnlyThatNoneWasFound) {
    const VersionCheckOutcome outcome = VersionCheck(link, finder, {});
    EXPECT_TRUE(recording.sent.empty());
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kDeviceNotFound});
    EXPECT_FALSE(outcome.checked);
    EXPECT_EQ(outcome.reason, "no digitizer was found");
    EXPECT_TRUE(clock.Waits().empty());
}

}  // namespace
}  // namespace korvane
