#include "app/console/bench_display.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// The screen a terminal shows after the bytes written to it: the few
// control sequences the display uses (carriage return, line feed, cursor
// up and down by N, erase to the end of the line, erase to the end of the
// screen), each applied as a terminal would.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> rows(1);
    size_t row = 0, column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (++row == rows.size()) rows.emplace_back();
            column = 0;
        } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
            const int n = end > i + 2 ? std::stoi(bytes.substr(i + 2, end - i - 2)) : 1;
            switch (bytes[end]) {
                case 'A': row -= std::min<size_t>(row, static_cast<size_t>(n)); break;
                case 'B': row = std::min(rows.size() - 1, row + static_cast<size_t>(n)); break;
                case 'K': rows[row].resize(std::min(rows[row].size(), column)); break;
                case 'J':
                    rows[row].resize(std::min(rows[row].size(), column));
                    rows.resize(row + 1);
                    break;
                default: ADD_FAILURE() << "an escape the display does not use: " << bytes[end];
            }
            i = end;
        } else {
            if (rows[row].size() < column + 1) rows[row].resize(column + 1, ' ');
            rows[row][column++] = c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// On a terminal, each device keeps its one line, whatever order the
// devices' threads write in; a message goes above the lines, which are
// drawn again below it.
TEST(BenchDisplay, OnATerminalEachDeviceKeepsItsLineAndMessagesGoAbove) {
    std::ostringstream terminal;
    {
        BenchDisplay display(terminal, terminal, true, {"usb-1", "i2c-TARV0001:00"});
        display.BeginPhase(1, Phase::WritingFirmware);
        display.Status(1, "Update 2309h FW 385 / 770 ", BenchDisplay::Count{385, 770});
        display.Status(0, "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307", std::nullopt);
        display.Message(0, "Write Fail b");
        display.Message(0, "Write Fail b");
        display.Outcome(0, "The update did not complete: the device did not take every firmware block");
    }
    EXPECT_EQ(Screen(terminal.str()),
              (std::vector<std::string>{
                  "korvane: [usb-1] Write Fail b",
                  "korvane: [usb-1] (the same message 1 more time)",
                  // Cut at 79 columns, so that no line wraps.
                  "usb-1            The update did not complete: the device did not take every fir",
                  "i2c-TARV0001:00  [writing the firmware] [##########..........]  50% Update 2309",
              }));
}

// Into a pipe, every line says its device, and a device's lines keep their
// order whichever threads write at once.
TEST(BenchDisplay, IntoAPipeEveryLineStartsWithItsDevicesName) {
    std::ostringstream out, err;
    {
        BenchDisplay display(out, err, false, {"a", "b"});
        std::vector<std::thread> devices;
        for (size_t d = 0; d < 2; ++d) {
            devices.emplace_back([&display, d] {
                for (int i = 1; i <= 200; ++i) display.Status(d, std::to_string(i) + " / 200 ", BenchDisplay::Count{i, 200});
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
