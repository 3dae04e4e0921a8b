// The ways into the bootloader that the other tests do not take whole:
// Enter Flash. (The update's, verify's and the version check's ways in, and
// the version queries, are pinned by their commands' tests.)
#include <gtest/gtest.h>

#include "flash/bootloader_steps.h"
#include "support/scripted_bootloader.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using FlashCommandTest = testing::ScriptedBootloaderTest;

TEST_F(FlashCommandTest, EnterFlashSendsOneSwitchRequest) {
    EnterFlash(link);
    EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{2, 2})});
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_TRUE(clock.Waits().empty());
}

}  // namespace
}  // namespace korvane
