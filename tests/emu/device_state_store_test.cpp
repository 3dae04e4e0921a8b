#include "emu/device_state_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "image/version_marks.h"
#include "support/files.h"

namespace korvane::emu {
namespace {

using korvane::testing::ReadFile;
using korvane::testing::TempDir;
using korvane::testing::WriteFile;

const std::string kGoodState =
    "mode = bootloader\nenumerated = bootloader\nunlocked = 0\nupdate-complete = 0\n"
    "version = 0x0000\n";

TEST(DeviceStateStore, WhatItSavesItLoads) {
    TempDir dir;
    DeviceStateStore store(dir.Path(), "pen");
    TarvoState saved;
    saved.mode = DeviceMode::Bootloader;
    saved.updateComplete = false;
    saved.version = 0x2307;
    saved.flash.assign(kFlashSize, 0xA5);
    std::string error;
    ASSERT_TRUE(store.Create(saved, error)) << error;
    saved.flash[0x4000] = 0x12;
    ASSERT_TRUE(store.SaveFlashRange(saved, 0x4000, 1, error)) << error;
    TarvoState loaded;
    ASSERT_EQ(store.Load(loaded, error), DeviceStateStore::Found::Saved) << error;
    EXPECT_EQ(loaded.mode, DeviceMode::Bootloader);
    EXPECT_EQ(loaded.enumerated, DeviceMode::Firmware);
    EXPECT_FALSE(loaded.updateComplete);
    EXPECT_EQ(loaded.version, 0x2307);
    EXPECT_EQ(loaded.flash, saved.flash);
    EXPECT_EQ(DeviceStateStore(dir / "none", "pen").Load(loaded, error), DeviceStateStore::Found::Nothing);
}

// A state written by hand reads numbers as devices.conf and the command
// line do: decimal, or hexadecimal with 0x or 0X.
TEST(DeviceStateStore, ReadsItsVersionAsDevicesConfReadsNumbers) {
    for (const char* written : {"0x2307", "0X2307", "8967"}) {
        SCOPED_TRACE(written);
        TempDir dir;
        WriteFile(dir / "pen.flash", std::string(kFlashSize, 0));
        WriteFile(dir / "pen.state", std::string("mode = firmware\nversion = ") + written + "\n");
        TarvoState state;
        std::string error;
        ASSERT_EQ(DeviceStateStore(dir.Path(), "pen").Load(state, error), DeviceStateStore::Found::Saved) << error;
        EXPECT_EQ(state.version, 0x2307);
    }
}

struct DamagedCase {
    const char* what;
    const char* flash;  // nullptr: no file; "good": 64 KiB
    const char* state;  // nullptr: no file
    const char* error;  // after the folder and "/"
};

// One file without the other, or a file that is not what korvane saves, is
// refused with its name and the reason: never read as a new device or as
// defaults, which would silently undo what was done to the device.
TEST(DeviceStateStore, ADamagedStateIsRefusedWithItsNameAndReason) {
    const DamagedCase cases[] = {
        {"flash missing", nullptr, kGoodState.c_str(),
         "pen.flash: missing beside pen.state; delete pen.state too to start the device afresh"},
        {"flash short", "short", kGoodState.c_str(), "pen.flash: expected 65536 bytes, found 5"},
        {"state empty", "good", "", "pen.state: is empty"},
        {"state without mode", "good", "unlocked = 0\n", "pen.state: has no mode line"},
        {"key twice", "good", "mode = firmware\nmode = bootloader\n", "pen.state:2: mode is given twice"},
        {"unknown line", "good", "mode = firmware\ncolour = red\n", "pen.state:2: cannot read \"colour = red\""},
        // What it quotes cannot drive the user's terminal.
        {"control characters", "good", "mode = firmware\n\x1b]0;owned\x07\n",
         "pen.state:2: cannot read \"\\x1b]0;owned\\x07\""},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.flash)
            WriteFile(dir / "pen.flash", std::string(c.flash) == "good" ? std::string(kFlashSize, 0) : c.flash);
        if (c.state) WriteFile(dir / "pen.state", c.state);
        const std::string stateBefore = c.state ? ReadFile(dir / "pen.state") : "";
        DeviceStateStore store(dir.Path(), "pen");
        TarvoState state;
        std::string error;
        EXPECT_EQ(store.Load(state, error), DeviceStateStore::Found::Refused);
        EXPECT_EQ(error, dir.Path() + "/" + c.error);
        if (c.state) {
            EXPECT_EQ(ReadFile(dir / "pen.state"), stateBefore);
        }
    }
}

// A first use writes the flash, then the state: a flash alone is a first
// use cut short, which the next run redoes rather than refuses.
TEST(DeviceStateStore, AFlashWithoutItsStateIsAFirstUseCutShort) {
    TempDir dir;
    WriteFile(dir / "pen.flash", std::string(kFlashSize, 0));
    DeviceStateStore store(dir.Path(), "pen");
    TarvoState state;
    std::string error;
    EXPECT_EQ(store.Load(state, error), DeviceStateStore::Found::Nothing) << error;
}

// What a killed save left under our temporary names goes; nothing else
// does, however like them it looks: a user's copy of the flash stays.
TEST(DeviceStateStore, LeftoversOfOurSavesAreRemovedAndNothingElse) {
    TempDir dir;
    const std::vector<std::string> ours = {"pen.state.korvane-new-aB3dE9", "pen.flash.korvane-new-XXXXXX",
                                           "pen.flash.korvane-new-1234-0-98765"};
    const std::vector<std::string> others = {"pen.state",
                                             "pen.flash.backup",
                                             "pen.state.aB3dE9",
                                             "pen.state.korvane-new-",
                                             "pen.state.korvane-new-a.b",
                                             "pen.state.korvane-newaB3dE9",
                                             "ink.state.korvane-new-aB3dE9",
                                             "pen.statex.korvane-new-aB3dE9",
                                             "devices.conf.korvane-new-aB3dE9"};
    for (const std::string& name : ours) WriteFile(dir / name, "x");
    for (const std::string& name : others) WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "pen.flash.korvane-new-Folder");
    DeviceStateStore(dir.Path(), "pen").RemoveLeftovers();
    for (const std::string& name : ours) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pen.flash.korvane-new-Folder"));
}

}  // namespace
}  // namespace korvane::emu
