// The single protocol steps: Check Flash, Reset Start, unLock and Get
// Feature, and every step's failure path against a device that fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "flash/bootloader_steps.h"
#include "core/system_texts.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "support/scripted_bootloader.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;
using Waits = std::vector<uint32_t>;
using testing::PlainDevice;

// --- Check Flash

TEST_F(FlashCommandTest, CheckFlashAcceptsTheThirdAnswer) {
    device->answers = {{8, 7, 0, 5}, {8, 7, 0, 5}, {8, 7, 0, 6}};
    EXPECT_EQ(CheckFlash(link), std::optional<bool>(true));
    EXPECT_EQ(clock.Waits(), (Waits{50, 50}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>(3, Bytes{7, 7})));
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(FlashCommandTest, CheckFlashNeverAcceptedSaysTheBootloaderDoesNotRun) {
    device->fallback = {8, 7, 0, 5};
    EXPECT_EQ(CheckFlash(link), std::optional<bool>(false));
    EXPECT_EQ(clock.Waits(), Waits(10, 50));
    EXPECT_TRUE(dialog.messages.empty());
}

class FaultyDeviceTest : public FlashCommandTest {
protected:
    static emu::EmulatedDeviceConfig Faulty(bool sends, bool reads) {
        auto config = PlainDevice(0, "emu/tarv", emu::TarvoFirmwareDescriptor(), 0x2307);
        config.failSend.always = sends;
        config.failRead.always = reads;
        return config;
    }
    explicit FaultyDeviceTest(bool sends, bool reads) : FlashCommandTest(Faulty(sends, reads)) {}
};

class DeviceThatNeverAnswers : public FaultyDeviceTest {
protected:
    DeviceThatNeverAnswers() : FaultyDeviceTest(false, true) {}
};

TEST_F(DeviceThatNeverAnswers, CheckFlashShowsTenReadErrorsAndLearnsNothing) {
    EXPECT_EQ(CheckFlash(link), std::nullopt);
    EXPECT_EQ(dialog.messages, std::vector<std::string>(10, ReadError(5, 8, 4)));
    EXPECT_EQ(clock.Waits(), Waits(10, 50));
}

TEST_F(DeviceThatNeverAnswers, UnlockAndEraseReportTheReadFailure) {
    digitizer.m_nBlVersion = '$';
    Unlock(link);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{ReadError(5, 8, 4)});
    dialog.messages.clear();
    Erase(link, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, std::vector<std::string>(5, ReadError(5, 8, 4)));
    EXPECT_EQ(clock.Waits(), (Waits{2000, 1200, 1200, 3500, 4000}));
}

class DeviceThatTakesNoRequest : public FaultyDeviceTest {
protected:
    DeviceThatTakesNoRequest() : FaultyDeviceTest(true, true) {}
};

// Each command against a device that fails every request: exactly the
// messages its failure path gives, in order, and the waits it still takes.
TEST_F(DeviceThatTakesNoRequest, EachCommandTakesItsFailurePath) {
    struct Case {
        const char* name;
        std::function<void(FlashLink&)> command;
        std::vector<std::string> messages;
    };
    const std::string sendError = system_text::kSendError;
    const Case cases[] = {
        {"check flash", CheckFlash, {}},
        {"enter flash", EnterFlash, {system_text::kEnterFlashError}},
        {"reset start", ResetStart, {sendError}},
        {"unlock", Unlock, {system_text::kUnlockFail}},
        {"erase", [this](FlashLink& l) { Erase(l, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion); },
         std::vector<std::string>(5, sendError)},
        // The lists as discovery leaves them: report 8, 4 bytes.
        {"get feature", [](FlashLink& l) { GetFeature(l, 8, 4); }, {ReadError(5, 8, 4)}},
    };
    digitizer.m_nBlVersion = '$';
    for (const Case& c : cases) {
        dialog.messages.clear();
        const bool flashMode = digitizer.m_bFlashMode = true;
        c.command(link);
        EXPECT_EQ(dialog.messages, c.messages) << c.name;
        EXPECT_EQ(digitizer.m_bFlashMode, flashMode) << c.name;
    }
    EXPECT_TRUE(device->requests.empty());
}

TEST_F(DeviceThatTakesNoRequest, WaitsAreTakenOnlyWhereTheFailurePathSaysSo) {
    CheckFlash(link);
    EnterFlash(link);
    EXPECT_TRUE(clock.Waits().empty());
    ResetStart(link);
    EXPECT_EQ(clock.Waits(), Waits{150});
    EXPECT_EQ(recording.opened.size(), 0u);
}

TEST_F(FlashCommandTest, ResetStartSendsTheResetAndWaits) {
    ResetStart(link);
    EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{7, 3})});
    EXPECT_EQ(clock.Waits(), Waits{150});
}

TEST_F(FlashCommandTest, UnlockJudgesOnlyCommandAndStatus) {
    device->answers = {{8, 6, 9, 0}};
    Unlock(link);
    EXPECT_EQ(dialog.statusTexts.back(), system_text::kUnlockOk);

    device->answers = {{8, 6, 0, 1}};
    EXPECT_EQ(Unlock(link), UnlockResult::Refused);
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x6 , pGetFeature[2] = 0x0 , pGetFeature[3] = 0x1 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    // Inside the update the erase that follows tells whether the flash stayed locked.
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{7, 6}, {7, 6}}));
}

// The button says a refusal, which would otherwise pass for success, and
// advises Enter Flash only where the firmware answered (its report 8 echoes
// nothing); a bootloader that refused is not told to be entered, nor is a
// device whose answer came back garbled.
TEST_F(FlashCommandTest, TheUnlockButtonSaysARefusalAndAdvisesOnlyWhereTrue) {
    const std::pair<Bytes, std::string> cases[] = {
        {{8, 0, 0, 0}, "unLock: the device did not unlock its flash (only its bootloader can: Enter Flash first)"},
        {{8, 6, 0, 1}, "unLock: the bootloader did not unlock its flash (its answer is in the status text)"},
        {{8, 0x86, 0, 0},
         "unLock: the device's answer came back garbled, so whether it unlocked its flash is not known (the answer "
         "is in the status text); press unLock again"},
    };
    for (const auto& [answer, message] : cases) {
        SCOPED_TRACE(message);
        dialog.messages.clear();
        device->answers = {answer};
        UnlockButton(link);
        EXPECT_EQ(dialog.messages, std::vector<std::string>{message});
    }
    device->answers = {{8, 6, 0, 0}};
    dialog.messages.clear();
    UnlockButton(link);
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(dialog.statusTexts.back(), system_text::kUnlockOk);
}

TEST_F(FlashCommandTest, GetFeatureReadsTheSelectedReport) {
    device->answers = {{8, 1, 2, 3, 4, 5}};  // more than asked for: only 4 bytes arrive
    GetFeature(link, 8, 4);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kReadOk});
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x1 , pGetFeature[2] = 0x2 , pGetFeature[3] = 0x3 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    EXPECT_TRUE(device->requests.empty());  // nothing is sent first
}

TEST_F(FlashCommandTest, GetFeatureWithoutASelectionDoesNotRead) {
    device->fallback = {8, 0, 0, 0};
    GetFeature(link, -1, 0);  // no report ID selected
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_NE(dialog.messages[0].find("select a report ID and a size"), std::string::npos);
    EXPECT_TRUE(dialog.statusTexts.empty());
}

}  // namespace
}  // namespace korvane
