/*
 * Runs the flash commands one at a time against an emulated device that plays back scripted
 * answers, then compares the requests sent, the waits taken and the texts shown with exact lists.
 * A test steers a command through three things: the device's answers, its send and read failures,
 * and the digitizer record, which the commands both read and update. Scripted answers are used up
 * in order, and after them the device's fallback answer serves. Waits are read back from a virtual
 * clock, so their order and number count as much as their length. The version tests differ in
 * starting with the device closed.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/korvane_services.h"
#include "core/control_ids.h"
#include "flash/bootloader_steps.h"
#include "flash/flash_protocol.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "flash/version_check.h"
#include "test_support.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::PlainDevice;
using testing::ScriptedDevice;
using testing::RecordingBus;
using testing::TempDir;

class FlashCommandTest : public ::testing::Test {
protected:
    // The default device has firmware 0x2307, older than the 0x2309 the erase and verdict tests
    // treat as current, so Erase has firmware sectors to erase unless a test changes the digitizer
    // record.
    explicit FlashCommandTest(emu::EmulatedDeviceConfig config = PlainDevice(0, "emu/tarv", emu::TarvoFirmwareDescriptor(),
                                                                             0x2307))
        : bus(BusWith(std::move(config), device)), recording(std::make_unique<RecordingBus>(*bus)) {
        // Opened on the bus itself and not through the recording wrapper, so that the wrapper's
        // lists and handle count show only what a command opens.
        digitizer.m_hDevice = bus->Open("emu/tarv");
        // The commands take the length of their requests from these capabilities; a test can
        // shorten it here without another device.
        digitizer.m_Caps = bus->GetPreparsedData(digitizer.m_hDevice)->Caps;
        digitizer.m_nFwVersion = 0x2307;
        images->Decode();  // what an erase writes back
    }

    // Hands ownership of the device to the bus but keeps a raw pointer in the caller's variable,
    // through which the tests script answers and read requests. That pointer is good only as long
    // as the bus lives.
    static std::unique_ptr<emu::EmulatedHidBus> BusWith(emu::EmulatedDeviceConfig config, ScriptedDevice*& device) {
        auto scripted = std::make_unique<ScriptedDevice>(std::move(config));
        device = scripted.get();
        std::vector<std::unique_ptr<emu::EmulatedDevice>> devices;
        devices.push_back(std::move(scripted));
        return std::make_unique<emu::EmulatedHidBus>(false, std::move(devices));
    }

    // Requests with their zero tails cut, to compare with what a test expects.
    std::vector<Bytes> Requests() const {
        std::vector<Bytes> trimmed;
        // Copied by value on purpose: the recorded request keeps its full length for tests that
        // check it. At least one byte stays, and a zero that ends the meaningful part is cut too,
        // so a 74-byte request 7, 3, 0, ... compares as {7, 3}.
        for (Bytes r : device->requests) {
            while (r.size() > 1 && r.back() == 0) r.pop_back();
            trimmed.push_back(r);
        }
        return trimmed;
    }

    // Builds the message expected for a failed read, with the code in hex and then in decimal:
    // code 5, report 8 and 4 bytes give "0x5 / 5 ReportID = 8 Report Size = 4" at the end.
    static std::string ReadError(int code, int id, int size) {
        char text[128];
        std::snprintf(text, sizeof text, "Tarvo Digitizer HidD_GetFeature Error = 0x%x / %d ReportID = %d Report Size = %d",
                      code, code, id, size);
        return text;
    }

    // Declaration order matters from here on, since members are initialized in this order. The
    // device pointer must come before the bus, whose initializer fills it in; declared later, its
    // nullptr default would wipe that out. The recording wraps the bus, the services dereference
    // the recording and the images, and the link needs the services, so each must follow what it
    // uses.
    ScriptedDevice* device = nullptr;
    std::unique_ptr<emu::EmulatedHidBus> bus;
    std::unique_ptr<RecordingBus> recording;
    VirtualClock clock;
    RecordingDialogHost dialog;
    CDigitizer digitizer;
    TempDir dir;
    std::unique_ptr<CFirmwareImages> images = std::make_unique<CFirmwareImages>();
    KorvaneServices services{*recording, clock, dialog, digitizer, *images, dir / "FW_Version.ini"};
    FlashLink link{services.commands};
};

using Waits = std::vector<uint32_t>;

TEST_F(FlashCommandTest, RequestsAreSentWithTheDevicesFeatureLengthAndZeroFilled) {
    Erase(link, *images);  // m_nBlVersion 0, firmware not current: sectors 3 to 0
    ASSERT_EQ(device->requests.size(), 4u);
    for (const Bytes& r : device->requests) {
        EXPECT_EQ(r.size(), 74u);
        EXPECT_TRUE(std::all_of(r.begin() + 5, r.end(), [](uint8_t b) { return b == 0; }));
        // The fifth byte brings the sum of the header to the check base modulo 256: for sector 2,
        // 7 + 0 + 2 + 2 + 0xA4 = 0xAF.
        EXPECT_EQ(static_cast<uint8_t>(r[0] + r[1] + r[2] + r[3] + r[4]), FLASH_CHECK_BASE);
    }
    // The parentheses around the braces are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas.
    EXPECT_EQ(Requests()[1], (Bytes{0x07, 0x00, 0x02, 0x02, 0xA4}));
    EXPECT_EQ(Requests()[2], (Bytes{0x07, 0x00, 0x01, 0x01, 0xA6}));
}

TEST_F(FlashCommandTest, AShortFeatureLengthSendsOnlyThatMuch) {
    // Three bytes leave room for neither the second sector byte nor the check byte, so the request
    // is cut after the first sector byte.
    digitizer.m_Caps.FeatureReportByteLength = 3;
    EraseSector(link, 2, 1200, 0xA4);
    ASSERT_EQ(device->requests.size(), 1u);
    EXPECT_EQ(device->requests[0], (Bytes{0x07, 0x00, 0x02}));
}

TEST_F(FlashCommandTest, CheckByteRule) {
    const uint8_t header[] = {7, 0, 2, 2};
    EXPECT_EQ(CheckByte(header), 0xA4);
    const uint8_t wraps[] = {0xFF, 0xFF, 0xFF};
    // The subtraction goes below zero and wraps: 175 - 765 = -590, which is 0xB2 as a byte.
    EXPECT_EQ(CheckByte(wraps), static_cast<uint8_t>(0xAF - 3 * 0xFF));
}

// --- Check Flash

TEST_F(FlashCommandTest, CheckFlashAcceptsTheThirdAnswer) {
    // Only the last byte tells these answers apart: 5 is refused and 6 accepted. Every refused try
    // is followed by 50 ms and a fresh request, so acceptance on the third leaves two waits.
    device->answers = {{8, 7, 0, 5}, {8, 7, 0, 5}, {8, 7, 0, 6}};
    CheckFlash(link);
    EXPECT_TRUE(digitizer.m_bFlashMode);
    EXPECT_EQ(clock.Waits(), (Waits{50, 50}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>(3, Bytes{7, 7})));
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(FlashCommandTest, CheckFlashNeverAcceptedClearsTheFlag) {
    digitizer.m_bFlashMode = true;
    device->fallback = {8, 7, 0, 5};
    CheckFlash(link);
    EXPECT_FALSE(digitizer.m_bFlashMode);
    // Parentheses, not braces: ten waits of 50 ms, where braces would mean one of 10 and one of
    // 50. The tenth refusal is waited after as well.
    EXPECT_EQ(clock.Waits(), Waits(10, 50));
    EXPECT_TRUE(dialog.messages.empty());
}

class FaultyDeviceTest : public FlashCommandTest {
protected:
    // The two failures are set apart because commands react differently to them: a request that
    // never went out, or one that went out and whose answer cannot be read.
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

TEST_F(DeviceThatNeverAnswers, CheckFlashShowsTenReadErrorsAndKeepsTheFlag) {
    digitizer.m_bFlashMode = true;
    CheckFlash(link);
    EXPECT_EQ(dialog.messages, std::vector<std::string>(10, ReadError(5, 8, 4)));
    EXPECT_EQ(clock.Waits(), Waits(10, 50));
    // An unread answer says nothing about the mode, so the flag stays as it was; the ten refusals
    // in the test before this one clear it.
    EXPECT_TRUE(digitizer.m_bFlashMode);
}

TEST_F(DeviceThatNeverAnswers, UnlockAndEraseReportTheReadFailure) {
    // This version adds the bootloader's sector 4 to the four firmware sectors, hence five read
    // errors from the erase below.
    digitizer.m_nBlVersion = '$';
    Unlock(link);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{ReadError(5, 8, 4)});
    dialog.messages.clear();
    Erase(link, *images);
    EXPECT_EQ(dialog.messages, std::vector<std::string>(5, ReadError(5, 8, 4)));
    // All five waits belong to the erase, which takes a sector's wait once its request is out,
    // even if the answer then cannot be read. Unlock adds none.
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
    const std::string sendError = "HidD_SetFeature Error";
    // The same failed send is reported differently: Check Flash says nothing, Enter Flash and
    // unLock use their own text, and Reset Start and Erase show the general send error, Erase once
    // per sector. Get Feature sends nothing, so its message comes from the read.
    const Case cases[] = {
        {"check flash", CheckFlash, {}},
        {"enter flash", EnterFlash, {"Enter Flash Error"}},
        {"reset start", ResetStart, {sendError}},
        {"unlock", Unlock, {"UnLock Fail"}},
        {"erase", [this](FlashLink& l) { Erase(l, *images); }, std::vector<std::string>(5, sendError)},
        // The lists as discovery leaves them: report 8, 4 bytes.
        {"get feature", [](FlashLink& l) { GetFeature(l, 8, 4); }, {ReadError(5, 8, 4)}},
    };
    digitizer.m_nBlVersion = '$';
    for (const Case& c : cases) {
        dialog.messages.clear();
        // Set again before each command, so that one which cleared the flag on a failed send would
        // be caught and could not affect the next case.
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
    // With its send failing, Check Flash gives up without the 50 ms it takes after a refused or
    // unread answer.
    EXPECT_TRUE(clock.Waits().empty());
    ResetStart(link);
    // The reset's wait does not depend on the send having worked.
    EXPECT_EQ(clock.Waits(), Waits{150});
    EXPECT_EQ(recording->opened.size(), 0u);
}

// --- Enter Flash, Reset Start, unLock, Get Feature

TEST_F(FlashCommandTest, EnterFlashSendsOneSwitchRequest) {
    EnterFlash(link);
    EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{2, 2})});
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(FlashCommandTest, ResetStartSendsTheResetAndWaits) {
    ResetStart(link);
    EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{7, 3})});
    EXPECT_EQ(clock.Waits(), Waits{150});
}

TEST_F(FlashCommandTest, UnlockJudgesOnlyCommandAndStatus) {
    // The third byte, 9, is ignored: 6 in the second and 0 in the fourth are enough for success.
    device->answers = {{8, 6, 9, 0}};
    Unlock(link);
    EXPECT_EQ(dialog.statusTexts.back(), "unLock OK");

    device->answers = {{8, 6, 0, 1}};
    Unlock(link);
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x6 , pGetFeature[2] = 0x0 , pGetFeature[3] = 0x1 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    // A refusal must not pass for success: it is said once, the answer stays shown.
    ASSERT_EQ(dialog.messages.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this checks the beginning
    // of the message and leaves the rest of its wording free.
    EXPECT_EQ(dialog.messages[0].rfind("unLock: the device did not unlock its flash", 0), 0u);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{7, 6}, {7, 6}}));
}

TEST_F(FlashCommandTest, GetFeatureReadsTheSelectedReport) {
    device->answers = {{8, 1, 2, 3, 4, 5}};  // more than asked for: only 4 bytes arrive
    GetFeature(link, 8, 4);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{"HidD_GetFeature OK"});
    // Six values are shown whatever the read size; those past the 4 bytes read appear as 0,
    // although the device's answer held 4 and 5 there.
    EXPECT_EQ(dialog.statusTexts.back(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x1 , pGetFeature[2] = 0x2 , pGetFeature[3] = 0x3 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0");
    EXPECT_TRUE(device->requests.empty());  // nothing is sent first
}

TEST_F(FlashCommandTest, GetFeatureWithoutASelectionDoesNotRead) {
    // Gives the device an answer ready to be read, so the empty status list below shows that no
    // read was made.
    device->fallback = {8, 0, 0, 0};
    GetFeature(link, -1, 0);  // no report ID selected
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_NE(dialog.messages[0].find("select a report ID and a size"), std::string::npos);
    EXPECT_TRUE(dialog.statusTexts.empty());
}

// --- Erase

struct ErasePlanCase {
    // An unknown bootloader version, 0, plans no bootloader sector, as the second case shows; '$'
    // plans sector 4.
    int32_t blVersion;
    uint32_t fwVersion;
    std::vector<uint8_t> sectors;
    Waits waits;
    std::vector<std::string> statusTexts;
    // Names the case in googletest's output. The bootloader version is an integer here, so '$'
    // prints as 36.
    friend std::ostream& operator<<(std::ostream& os, const ErasePlanCase& c) {
        return os << "bl " << c.blVersion << " fw 0x" << std::hex << c.fwVersion;
    }
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class ErasePlan : public FlashCommandTest, public ::testing::WithParamInterface<ErasePlanCase> {};

TEST_P(ErasePlan, ErasesWhatTheVersionsCallFor) {
    const ErasePlanCase& c = GetParam();
    digitizer.m_nBlVersion = c.blVersion;
    digitizer.m_nFwVersion = c.fwVersion;
    Erase(link, *images);
    std::vector<uint8_t> sectors;
    for (const Bytes& r : device->requests) {
        EXPECT_EQ(r[1], FLASH_CMD_ERASE);
        // An erase request carries its sector number twice, in the third and fourth bytes.
        EXPECT_EQ(r[2], r[3]);
        sectors.push_back(r[2]);
    }
    EXPECT_EQ(sectors, c.sectors);
    // The waits go with the sectors and not with their place in the plan: sector 4 takes 2000 ms,
    // 3 and 2 take 1200 each, 1 takes 3500 and 0 takes 4000.
    EXPECT_EQ(clock.Waits(), c.waits);
    EXPECT_EQ(dialog.statusTexts, c.statusTexts);
    EXPECT_TRUE(dialog.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ErasePlan,
    ::testing::Values(
        ErasePlanCase{'%', 0x2309, {}, {}, {}},
        ErasePlanCase{0, 0x2308, {3, 2, 1, 0}, {1200, 1200, 3500, 4000},
                      {"Erase Sector 3 ", "Erase Sector 2 ", "Erase Sector 1 ", "Erase Sector 0 "}},
        ErasePlanCase{'$', 0x2309, {4}, {2000}, {"Era8se Sector 4 "}},
        ErasePlanCase{'$', 0x2307, {4, 3, 2, 1, 0}, {2000, 1200, 1200, 3500, 4000},
                      {"Era8se Sector 4 ", "Erase Sector 3 ", "Erase Sector 2 ", "Erase Sector 1 ",
                       "Erase Sector 0 "}}));

TEST_F(FlashCommandTest, AFailedSectorNeverStopsThePlan) {
    // Sector 3 gets a fitting answer, sectors 2 and 1 do not, and sector 0 falls to the device's
    // default: two messages, yet four requests.
    device->answers = {{8, 0, 3, 0}, {8, 0, 3, 0}, {8, 0, 2, 1}};  // sector 2 answered as 3, then status 1
    digitizer.m_nFwVersion = 0x2308;
    Erase(link, *images);
    EXPECT_EQ(dialog.messages, (std::vector<std::string>{"Erase Fail", "Erase Fail"}));
    EXPECT_EQ(device->requests.size(), 4u);
}

class DeviceWhoseFirstSendFails : public FlashCommandTest {
protected:
    static emu::EmulatedDeviceConfig Config() {
        auto config = PlainDevice(0, "emu/tarv", emu::TarvoFirmwareDescriptor(), 0x2307);
        // Counted from 1, so this is the request for sector 3, the first in the plan when no
        // bootloader version is known.
        config.failSend.nth = 1;
        return config;
    }
    DeviceWhoseFirstSendFails() : FlashCommandTest(Config()) {}
};

TEST_F(DeviceWhoseFirstSendFails, EraseSkipsThatSectorsWaitAndGoesOn) {
    Erase(link, *images);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{"HidD_SetFeature Error"});
    EXPECT_EQ(clock.Waits(), (Waits{1200, 3500, 4000}));  // sector 3's wait is skipped
}

// --- Version

TEST(VersionVerdict, CorrectOnlyForTheCurrentBootloaderAndFirmware) {
    // The bootloader version is a character shown by its code in hex: '%' is 0x25 and '$' is 0x24.
    // If either version is behind, the verdict asks for the update.
    EXPECT_EQ(VersionVerdictText('%', 0x2309), "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309\r\nCorrect\r\nClose ");
    EXPECT_EQ(VersionVerdictText('%', 0x2308), "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2308\r\nUpdate FW ");
    EXPECT_EQ(VersionVerdictText('$', 0x2309), "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2309\r\nUpdate FW ");
}

class VersionCommandTest : public FlashCommandTest {
protected:
    // Undoes the open made by the fixture's constructor, again on the bus itself, so the
    // recording's handle count stays balanced.
    void SetUp() override { CloseDevice(*bus, digitizer); }  // the command finds the device itself
};

TEST_F(VersionCommandTest, ShowsTheVersionsAndLeavesTheBootloader) {
    // The first answer says the device is already in flash mode, so no switch request {2, 2} goes
    // out; the second answers the version query.
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFD, '$'}};
    VersionCheck(link);
    EXPECT_EQ(dialog.statusTexts.back(), "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307\r\nUpdate FW ");
    EXPECT_EQ(digitizer.m_nBlVersion, '$');
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{7, 7}, {7, 4, 0xFD}, {7, 3}}));
    EXPECT_EQ(clock.Waits(), Waits{150});
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(recording->openHandles, 0);
}

TEST_F(VersionCommandTest, NeverAcceptedVersionCharacterLeavesNoText) {
    device->answers = {{8, 7, 0, 6}};
    device->fallback = {8, 4, 0xFD, '&'};
    // A value from before the check, which must survive when no answer is accepted.
    digitizer.m_nBlVersion = '%';
    VersionCheck(link);
    EXPECT_EQ(dialog.statusTexts, std::vector<std::string>{""});
    EXPECT_EQ(digitizer.m_nBlVersion, '%');
    // One mode check, ten version queries and the request that leaves the bootloader.
    EXPECT_EQ(Requests().size(), 1u + 10u + 1u);
    EXPECT_EQ(Requests().back(), (Bytes{7, 3}));
    EXPECT_EQ(clock.Waits(), Waits{150});
}

TEST_F(VersionCommandTest, AnAnswerToAnotherRequestIsShownAsANumber) {
    device->answers = {{8, 7, 0, 6}, {8, 4, 0xFE, 0}, {8, 4, 0xFD, '%'}};
    VersionCheck(link);
    ASSERT_GE(dialog.statusTexts.size(), 2u);
    // The four answer bytes 08 04 FE 00 read as one hex number, first byte highest, without the
    // leading zero.
    EXPECT_EQ(dialog.statusTexts[1], "804fe00 ");
    EXPECT_EQ(dialog.statusTexts[2], "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2307\r\nUpdate FW ");
    EXPECT_EQ(clock.Waits(), Waits{150});  // the next try follows at once
}

TEST_F(VersionCommandTest, WithoutFlashModeNoQueryIsSentButTheLeaveIs) {
    // Every request gets this answer, whose last byte is never the 6 that confirms flash mode, so
    // the check runs through all its retries.
    device->fallback = {8, 7, 0, 0};
    VersionCheck(link);
    const std::vector<Bytes> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{7, 4, 0xFD}), 0);
    EXPECT_EQ(requests.back(), (Bytes{7, 3}));
    // Check Flash ten times, then ten passes of switch, 50 ms, Check Flash (ten tries), 50 ms.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{2, 2}), 10);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{7, 7}), 10 + 10 * 10);
    // The last wait is the one after the leave request, which is sent even though flash mode was
    // never reached.
    EXPECT_EQ(clock.Waits().back(), 150u);
}

}  // namespace
}  // namespace korvane
