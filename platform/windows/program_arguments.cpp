/*
 * Reads the arguments from the process's own UTF-16 command line, ignoring those passed in, and
 * returns them as UTF-8 without the program name.
 */
#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace korvane {

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i) result.push_back(windows::Utf8(arguments[i]));
    // The array and its strings are one block, freed once after the last copy.
    LocalFree(arguments);
    return result;
}

}  // namespace korvane
