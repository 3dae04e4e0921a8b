// The framing every request shares: the device's feature length, zero fill
// and the check byte.
#include <gtest/gtest.h>

#include <numeric>

#include "flash/flash_link.h"
#include "flash/sector_erase.h"
#include "support/scripted_bootloader.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;

TEST_F(FlashCommandTest, RequestsAreSentWithTheDevicesFeatureLengthAndZeroFilled) {
    Erase(link, *images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);  // m_nBlVersion 0, firmware not current: sectors 3 to 0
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

}  // namespace
}  // namespace korvane
