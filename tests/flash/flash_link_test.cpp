// The framing every request shares: the device's feature length, zero fill
// and the check byte; and what a device that has left the bus does to each
// kind of run.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <numeric>

#include "flash/bootloader_steps.h"
#include "core/system_texts.h"
#include "flash/flash_link.h"
#include "flash/flash_verify.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "flash/update_procedure.h"
#include "flash/version_check.h"
#include "support/scripted_bootloader.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;

TEST_F(FlashCommandTest, RequestsAreSentWithTheDevicesFeatureLengthAndZeroFilled) {
    Erase(link, *images, digitizer.m_nBlVersion,
          digitizer.m_nFwVersion);  // m_nBlVersion 0, firmware not current: sectors 3 to 0
    ASSERT_EQ(device->requests.size(), 4u);
    for (const Bytes& r : device->requests) {
        EXPECT_EQ(r.size(), 74u);
        EXPECT_TRUE(std::all_of(r.begin() + 5, r.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(static_cast<uint8_t>(r[0] + r[1] + r[2] + r[3] + r[4]), FLASH_CHECK_BASE);
    }
    EXPECT_EQ(Requests()[1], (Bytes{0x07, 0x00, 0x02, 0x02, 0xA4}));
    EXPECT_EQ(Requests()[2], (Bytes{0x07, 0x00, 0x01, 0x01, 0xA6}));
}

TEST_F(FlashCommandTest, AShortFeatureLengthSendsOnlyThatMuch) {
    digitizer.m_Caps.FeatureReportByteLength = 3;
    EraseSector(link, {2, 0xA4, 1200});
    ASSERT_EQ(device->requests.size(), 1u);
    EXPECT_EQ(device->requests[0], (Bytes{0x07, 0x00, 0x02}));
}

TEST_F(FlashCommandTest, CheckByteRule) {
    const uint8_t header[] = {7, 0, 2, 2};
    EXPECT_EQ(CheckByte(header), 0xA4);
    const uint8_t wraps[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CheckByte(wraps), static_cast<uint8_t>(0xAF - 3 * 0xFF));
}

const std::string kSendError = system_text::kSendError;

// A device that has left the bus: only the long runs (an update, a verify,
// whose loops would fail hundreds of requests) stop at the first request
// that finds it gone, said once. Every other step takes its tries, as many
// as it always does, each failure said as it always is.
TEST(DeviceGone, OnlyTheLongRunsStopAtIt) {
    using Setup = testing::ScriptedBootloader;
    struct Case {
        const char* name;
        std::function<void(Setup&)> run;
        size_t sent;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"check flash", [](Setup& s) { CheckFlash(s.link); }, 10, {}},
        {"enter flash", [](Setup& s) { EnterFlash(s.link); }, 10, {system_text::kEnterFlashError}},
        {"erase", [](Setup& s) { Erase(s.link, *s.images, '$', 0x2307); }, 5, std::vector<std::string>(5, kSendError)},
        {"reset start", [](Setup& s) { ResetStart(s.link); }, 1, {kSendError}},
        // Check Flash's ten tries, the ten switch passes, and the leave request it sends in every case.
        {"version",
         [](Setup& s) {
             CloseDevice(*s.bus, s.digitizer);  // the check finds the device itself
             VersionCheck(s.link, s.finder, {});
         },
         21,
         {kSendError,
          "Version: the device was disconnected, so its version was not read; plug it in again, then run "
          "korvane version"}},
        {"update", [](Setup& s) { RunUpdateProcedure(s.link, *s.images, {}, 0x2307); }, 1, {kSendError}},
        {"verify", [](Setup& s) { VerifyFlash(s.link, *s.images); }, 1, {kSendError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup setup;
        setup.device->setError = ENODEV;
        c.run(setup);
        EXPECT_EQ(setup.recording.sent.size(), c.sent);
        EXPECT_EQ(setup.dialog.messages, c.messages);
    }
}

// The device leaves at the first steps of an update or a verify: after its
// Nth request, so that the next one, or its read, finds it gone. The run
// stops there with one message naming the call that failed, also where the
// step itself says nothing of a failure (Check Flash's send, the version
// query's read), and sends nothing more.
TEST(DeviceGone, AtTheFirstStepsTheRunStopsWithOneMessage) {
    using Setup = testing::ScriptedBootloader;
    const std::string readError = Setup::ReadError(ENODEV, 8, 4);
    struct Case {
        const char* name;
        bool update;
        int disappearAfter;  // requests, sends and reads alike
        size_t sent;         // sends tried, the failed one included
        std::string message;
    };
    const Case cases[] = {
        {"update: Check Flash's send", true, 1, 2, kSendError},
        {"update: Check Flash's read", true, 2, 2, readError},
        {"update: the version query's send", true, 3, 3, kSendError},
        {"update: the version query's read", true, 4, 3, readError},
        {"verify: Check Flash's send", false, 1, 2, kSendError},
        {"verify: Check Flash's read", false, 2, 2, readError},
        {"verify: the first block's send", false, 3, 3, kSendError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::EmulatedDeviceConfig config = Setup::Pen();
        config.disappearAfter = c.disappearAfter;
        Setup setup(config);
        bool gone = false;
        if (c.update) {
            gone = RunUpdateProcedure(setup.link, *setup.images, {}, 0x2307).lost != DeviceLoss::None;
        } else {
            gone = VerifyFlash(setup.link, *setup.images).lost != DeviceLoss::None;
        }
        EXPECT_TRUE(gone);
        EXPECT_EQ(setup.recording.sent.size(), c.sent);
        EXPECT_EQ(setup.dialog.messages, std::vector<std::string>{c.message});
    }
}

}  // namespace
}  // namespace korvane
