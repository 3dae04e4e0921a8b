// korvane.exe with names outside the ANSI code page: the command line, the
// folders it works in and what it prints all keep them, and one run's
// output is UTF-8 throughout, device strings and file names alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"
#include "windows/windowed_program.h"

namespace korvane {
namespace {

// "機械 ä", in UTF-8 and as Windows' wide name.
constexpr const char* kName = "\xe6\xa9\x9f\xe6\xa2\xb0 \xc3\xa4";
constexpr const wchar_t* kWideName = L"\u6a5f\u68b0 \u00e4";

std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct ConsoleRun {
    DWORD exitCode = 0;
    std::string output;  // standard output and error, as written
};

ConsoleRun RunConsole(const std::wstring& arguments, const std::filesystem::path& folder) {
    ConsoleRun run;
    const std::filesystem::path output = folder / L"output.txt";
    {
        const testing::ChildProcess child(testing::ConsoleProgram(), arguments, folder, output);
        if (!child.Started()) {
            ADD_FAILURE() << "cannot start korvane.exe: " << child.StartError();
            return run;
        }
        EXPECT_TRUE(child.Ended(120000));
        run.exitCode = child.ExitCode();
    }
    run.output = Bytes(output);
    std::filesystem::remove(output);
    return run;
}

TEST(ConsoleProgram, WorksInAndOnFoldersNamedOutsideTheAnsiCodePageAndPrintsUtf8) {
    testing::TempDir work;
    const std::filesystem::path folder = std::filesystem::path(work.Path()) / kWideName;
    ASSERT_TRUE(std::filesystem::create_directories(folder / kWideName));
    // A digitizer whose strings are not ASCII either.
    std::ofstream(folder / kWideName / L"devices.conf", std::ios::binary)
        << "[device]\nindex = 0\npath = emu/tarv0\nmodel = tarvo\nversion = 0x2307\nmanufacturer = " << kName
        << "\nproduct-string = Tarvo\n";

    const ConsoleRun plain = RunConsole(L"--emulate \"" + std::wstring(kWideName) + L"\" --instant", folder);
    EXPECT_EQ(plain.exitCode, 0u) << plain.output;
    EXPECT_EQ(Bytes(folder / L"FW_Version.ini"), "FW Ver. 0x2307 ");

    const ConsoleRun info = RunConsole(L"--emulate \"" + std::wstring(kWideName) + L"\" --instant info", folder);
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find(kName), std::string::npos) << info.output;

    // The folder's devices.conf a folder: the error names it in UTF-8.
    std::filesystem::create_directories(folder / (std::wstring(kWideName) + L"2") / L"devices.conf");
    const ConsoleRun refused = RunConsole(L"--emulate \"" + std::wstring(kWideName) + L"2\" --instant", folder);
    EXPECT_EQ(refused.exitCode, 1u);
    const std::string named = "korvane: " + std::string(kName) + "2/devices.conf: ";
    EXPECT_EQ(refused.output.rfind(named, 0), 0u) << refused.output;
}

}  // namespace
}  // namespace korvane
