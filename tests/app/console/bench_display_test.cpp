#include "app/console/bench_display.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal_screen.h"

namespace korvane {
namespace {

using testing::TerminalScreen;

const std::vector<std::vector<PhaseWork>> kPlan = {{{Phase::StartingBootloader, 100},
                                                    {Phase::Erasing, 1000},
                                                    {Phase::WritingFirmware, 8000},
                                                    {Phase::Restarting, 100}}};

// Four devices' runs on their own threads, each through an update with a
// failure at every block of one stretch: on a terminal of any width each
// device keeps one line, never wider than the terminal, and the messages go
// above the block.
TEST(BenchDisplay, OnATerminalEachDeviceKeepsOneLineThatFits) {
    const std::vector<std::string> names = {"emu/slot0", "emu/slot1", "i2c-TARV0001:00", "usb-3"};
    for (const int width : {40, 60, 80, 120}) {
        SCOPED_TRACE(width);
        std::ostringstream bytes;
        {
            BenchDisplay display(bytes, bytes, TerminalView{true, [width] { return width; }}, names, kPlan);
            std::vector<std::thread> runs;
            for (size_t d = 0; d < names.size(); ++d) {
                runs.emplace_back([&display, d] {
                    display.BeginPhase(d, Phase::StartingBootloader);
                    display.Status(d, "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307", std::nullopt);
                    display.BeginPhase(d, Phase::WritingFirmware);
                    for (int i = 1; i <= 767; ++i) {
                        if (d == 1 && i >= 100 && i < 110) display.Message(d, "HidD_SetFeature Error");
                        display.Status(d, "Update 2309h FW " + std::to_string(i) + " / 770 ",
                                       BenchDisplay::Count{i, 770});
                    }
                    display.BeginPhase(d, Phase::Restarting);
                    display.Outcome(d, "Update complete: wrote the firmware 0x2309; the device has restarted.", true);
                });
            }
            for (std::thread& run : runs) run.join();
        }
        TerminalScreen screen(static_cast<size_t>(width));
        screen.Write(bytes.str());
        EXPECT_EQ(screen.Unknown(), "");
        // The block of the devices' lines at the bottom, each within the
        // width; above it the messages, which may wrap as any printed line.
        const std::vector<std::string> rows = screen.Rows();
        ASSERT_GE(rows.size(), names.size()) << bytes.str();
        const size_t block = rows.size() - names.size();
        for (size_t d = 0; d < names.size(); ++d) {
            const std::string& row = rows[block + d];
            EXPECT_EQ(row.rfind(names[d], 0), 0u) << row;
            EXPECT_NE(row.find("100%"), std::string::npos) << row;
            EXPECT_LT(row.size(), static_cast<size_t>(width)) << row;
        }
        std::string above;
        for (size_t r = 0; r < block; ++r) above += rows[r] + (rows[r].size() < static_cast<size_t>(width) ? "\n" : "");
        EXPECT_EQ(above,
                  "korvane: [emu/slot1] HidD_SetFeature Error\n"
                  "korvane: [emu/slot1] (the same message 9 more times)\n");
    }
}

// A terminal made narrower between two redraws gets every line drawn again
// for its new width.
TEST(BenchDisplay, ALineIsDrawnForTheWidthTheTerminalHasNow) {
    int width = 120;
    std::ostringstream bytes;
    BenchDisplay display(bytes, bytes, TerminalView{true, [&width] { return width; }}, {"a", "b"}, kPlan);
    display.BeginPhase(0, Phase::WritingFirmware);
    display.Status(0, "Update 2309h FW 385 / 770 and a status text that goes on well past sixty columns",
                   BenchDisplay::Count{385, 770});
    width = 60;
    display.Status(1, "BOOTLOADER Ver. 24", std::nullopt);
    TerminalScreen screen(60);
    screen.Write(bytes.str().substr(bytes.str().rfind("\033[2A")));
    for (const std::string& row : screen.Rows()) EXPECT_LT(row.size(), 60u) << row;
}

// Into a pipe, every line says its device, and a device's lines keep their
// order whichever threads write at once.
TEST(BenchDisplay, IntoAPipeEveryLineStartsWithItsDevicesName) {
    std::ostringstream out, err;
    {
        BenchDisplay display(out, err, TerminalView{}, {"a", "b"}, kPlan);
        std::vector<std::thread> devices;
        for (size_t d = 0; d < 2; ++d) {
            devices.emplace_back([&display, d] {
                for (int i = 1; i <= 200; ++i)
                    display.Status(d, std::to_string(i) + " / 200 ", BenchDisplay::Count{i, 200});
                display.Status(d, "two\r\nlines", std::nullopt);
                display.Message(d, "Write Fail");
            });
        }
        for (std::thread& device : devices) device.join();
    }
    std::istringstream lines(out.str());
    int next[2] = {1, 1};
    int twoLines[2] = {0, 0};
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.rfind("[a] ", 0) == 0 || line.rfind("[b] ", 0) == 0) << line;
        const size_t d = line[1] == 'a' ? 0 : 1;
        const std::string text = line.substr(4);
        if (text == "two" || text == "lines") {
            ++twoLines[d];
            continue;
        }
        EXPECT_EQ(text, std::to_string(next[d]++) + " / 200 ");
    }
    EXPECT_EQ(next[0], 201);
    EXPECT_EQ(next[1], 201);
    EXPECT_EQ(twoLines[0], 2);
    EXPECT_EQ(twoLines[1], 2);
    EXPECT_NE(err.str().find("korvane: [a] Write Fail\n"), std::string::npos);
    EXPECT_NE(err.str().find("korvane: [b] Write Fail\n"), std::string::npos);
}

}  // namespace
}  // namespace korvane
