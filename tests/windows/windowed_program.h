// Where the tests find korvanew.exe: the build puts it one folder above
// the test program.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace korvane::testing {

inline std::wstring WindowedProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path().parent_path() / L"korvanew.exe").wstring();
}

}  // namespace korvane::testing
