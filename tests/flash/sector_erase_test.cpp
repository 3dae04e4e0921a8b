// Erase: which sectors the versions call for, their waits and check bytes,
// and a failed sector that never stops the plan.
#include <gtest/gtest.h>

#include "flash/sector_erase.h"
#include "core/system_texts.h"
#include "support/scripted_bootloader.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;
using Waits = std::vector<uint32_t>;
using testing::PlainDevice;

// --- Erase

struct ErasePlanCase {
    // An int that may hold a character code: '$' is 0x24 and '%' is 0x25.
    int32_t blVersion;
    uint32_t fwVersion;
    // In the order the erases are sent; waits and statusTexts run parallel to it, one entry per
    // sector.
    std::vector<uint8_t> sectors;
    Waits waits;
    std::vector<std::string> statusTexts;
    // gtest prints a failing parameter through this operator; without it the case would be shown
    // as raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const ErasePlanCase& c) {
        return os << "bl " << c.blVersion << " fw 0x" << std::hex << c.fwVersion;
    }
};

// Joins the scripted bootloader fixture with gtest's parameter interface, so each case runs
// against a fresh device.
class ErasePlan : public FlashCommandTest, public ::testing::WithParamInterface<ErasePlanCase> {};

TEST_P(ErasePlan, ErasesWhatTheVersionsCallFor) {
    const ErasePlanCase& c = GetParam();
    digitizer.m_nBlVersion = c.blVersion;
    digitizer.m_nFwVersion = c.fwVersion;
    Erase(link, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);
    std::vector<uint8_t> sectors;
    for (const Bytes& r : device->requests) {
        EXPECT_EQ(r[1], FLASH_CMD_ERASE);
        // An erase request names its sector twice, in bytes 2 and 3, and both must agree before
        // the sector is recorded.
        EXPECT_EQ(r[2], r[3]);
        sectors.push_back(r[2]);
    }
    EXPECT_EQ(sectors, c.sectors);
    EXPECT_EQ(clock.Waits(), c.waits);
    EXPECT_EQ(dialog.statusTexts, c.statusTexts);
    EXPECT_TRUE(dialog.messages.empty());
}

// The two versions act separately. Bootloader version '$' calls for sector 4, while '%' and 0 do
// not; firmware 0x2307 or 0x2308 calls for sectors 3 down to 0, while 0x2309 does not. With '$'
// and 0x2307 both apply, and sector 4 goes first.
INSTANTIATE_TEST_SUITE_P(Versions, ErasePlan,
                         ::testing::Values(ErasePlanCase{'%', 0x2309, {}, {}, {}},
                                           ErasePlanCase{0,
                                                         0x2308,
                                                         {3, 2, 1, 0},
                                                         {1200, 1200, 3500, 4000},
                                                         {"Erase Sector 3 ", "Erase Sector 2 ", "Erase Sector 1 ",
                                                          "Erase Sector 0 "}},
                                           ErasePlanCase{'$', 0x2309, {4}, {2000}, {"Era8se Sector 4 "}},
                                           ErasePlanCase{'$',
                                                         0x2307,
                                                         {4, 3, 2, 1, 0},
                                                         {2000, 1200, 1200, 3500, 4000},
                                                         {"Era8se Sector 4 ", "Erase Sector 3 ", "Erase Sector 2 ",
                                                          "Erase Sector 1 ", "Erase Sector 0 "}}));

TEST_F(FlashCommandTest, AFailedSectorNeverStopsThePlan) {
    // The answers meet sectors 3, 2 and 1 in turn. The first is accepted and the other two each
    // give one erase message; sector 0 gets the device's unscripted answer and passes.
    device->answers = {{8, 0, 3, 0}, {8, 0, 3, 0}, {8, 0, 2, 1}};  // sector 2 answered as 3, then status 1
    digitizer.m_nFwVersion = 0x2308;
    Erase(link, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);
    EXPECT_EQ(dialog.messages, (std::vector<std::string>{system_text::kEraseFail, system_text::kEraseFail}));
    // Four requests for four sectors: a failed one is neither tried again nor the end of the run.
    EXPECT_EQ(device->requests.size(), 4u);
}

class DeviceWhoseFirstSendFails : public FlashCommandTest {
protected:
    // Static because it is called to build the base class's argument, before any part of the
    // fixture exists. The send failure has to be in the configuration by then.
    static emu::EmulatedDeviceConfig Config() {
        auto config = PlainDevice(0, "emu/tarv", emu::TarvoFirmwareDescriptor(), 0x2307);
        config.failSend.nth = 1;
        return config;
    }
    DeviceWhoseFirstSendFails() : FlashCommandTest(Config()) {}
};

TEST_F(DeviceWhoseFirstSendFails, EraseSkipsThatSectorsWaitAndGoesOn) {
    Erase(link, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);
    // A failed send gives only the send message, with no erase message after it, since there is no
    // answer to judge.
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kSendError});
    EXPECT_EQ(clock.Waits(), (Waits{1200, 3500, 4000}));  // sector 3's wait is skipped
}

// Each sector's check byte is the one its erase request needs.
TEST(SectorTable, CheckBytesCompleteTheirEraseRequests) {
    // The bootloader's sector is kept apart from the firmware table, so it is added by hand to
    // have both checked.
    std::vector<FlashSector> sectors = {kBootloaderSector};
    sectors.insert(sectors.end(), std::begin(kFirmwareSectors), std::end(kFirmwareSectors));
    for (const FlashSector& s : sectors) {
        SCOPED_TRACE(static_cast<int>(s.sector));
        const FlashRequest request = FlashRequest::Erase(static_cast<uint8_t>(s.sector), s.checkByte);
        // The last byte is the check byte itself and must stay out of the sum. For sector 2 the
        // header is 7, 0, 2, 2, which adds up to 0x0B, and 0xAF - 0x0B is 0xA4.
        EXPECT_EQ(CheckByte(request.Bytes().first(request.Bytes().size() - 1)), s.checkByte);
    }
}

}  // namespace
}  // namespace korvane
