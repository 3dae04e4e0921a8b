// What Windows and Explorer read about both programs, read back from the
// built files as Windows reads them: the application manifest (resource 1
// of type RT_MANIFEST) and the version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "windows/windowed_program.h"

namespace korvane {
namespace {

// Reads the manifest and version resources of the built programs without starting them and
// compares them with expected text and numbers. Manifest returns a copy of the manifest's bytes;
// VersionInfo holds the version block in memory and answers queries from it. Both tests loop over
// kPrograms, so an entry added there goes through every check. A resource that cannot be read
// shows up as an empty string or a false Read, which the tests assert on before they look at
// details.
std::string Manifest(const std::wstring& program) {
    const HMODULE module =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        ADD_FAILURE() << "cannot load " << GetLastError();
        return "";
    }
    std::string text;
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource carries its length separately and need not end in a zero. The copy also
        // lets the text outlive FreeLibrary.
        if (data) text.assign(data, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

class VersionInfo {
public:
    explicit VersionInfo(const std::wstring& program) {
        DWORD ignored = 0;
        // The size is 0 when the file has no version resource; the && below then skips the read
        // and m_read stays false.
        m_data.resize(GetFileVersionInfoSizeW(program.c_str(), &ignored));
        m_read = !m_data.empty() &&
                 GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(m_data.size()), m_data.data());
    }
    bool Read() const { return m_read; }
    // Points into m_data, so the result is valid only while this object lives. Check Read first.
    const VS_FIXEDFILEINFO* Fixed() const {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(m_data.data(), L"\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A value of the US English, Unicode string table.
    std::wstring Text(const std::wstring& name) const {
        void* value = nullptr;
        UINT size = 0;
        const std::wstring key = L"\\StringFileInfo\\040904b0\\" + name;
        // A missing name gives empty text, which fails the comparison in the test.
        if (!VerQueryValueW(m_data.data(), key.c_str(), &value, &size) || size == 0) return L"";
        return static_cast<const wchar_t*>(value);
    }

private:
    std::string m_data;
    bool m_read = false;
};

struct Program {
    // Also the expected OriginalFilename.
    const wchar_t* file;
    const wchar_t* describedAs;  // in its file description
};

constexpr Program kPrograms[] = {{L"korvane.exe", L"(console)"}, {L"korvanew.exe", L"(windowed)"}};

TEST(ProgramInfo, BothProgramsCarryTheirManifest) {
    // Searched for as exact substrings, so spacing and attribute order in the manifest matter. The
    // dpiAwareness entry stops before the closing tag, leaving what follows it open.
    const char* const settings[] = {
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor)",
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
    };
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(std::filesystem::path(program.file).string());
        const std::string manifest = Manifest(testing::BuiltProgram(program.file));
        // With a start position of 0, rfind tests for a prefix: nothing may come before the XML
        // declaration.
        ASSERT_EQ(manifest.rfind("<?xml", 0), 0u) << manifest.substr(0, 80);
        for (const char* setting : settings) EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    }
}

TEST(ProgramInfo, BothProgramsCarryTheProductAndItsVersion) {
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(KORVANE_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    const std::string version = KORVANE_VERSION;
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(std::filesystem::path(program.file).string());
        const VersionInfo info(testing::BuiltProgram(program.file));
        ASSERT_TRUE(info.Read());
        const VS_FIXEDFILEINFO* fixed = info.Fixed();
        ASSERT_NE(fixed, nullptr);
        // Each DWORD packs two 16-bit parts. Version 1.4.2 would give 0x00010004 here and
        // 0x00020000 in the lower half, whose last part must be 0.
        EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
        EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
        EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
        EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});
        EXPECT_EQ(info.Text(L"ProductName"), L"Korvane");
        EXPECT_EQ(info.Text(L"FileVersion"), std::wstring(version.begin(), version.end()));
        EXPECT_EQ(info.Text(L"ProductVersion"), std::wstring(version.begin(), version.end()));
        EXPECT_EQ(info.Text(L"OriginalFilename"), program.file);
        EXPECT_NE(info.Text(L"FileDescription").find(program.describedAs), std::wstring::npos);
    }
}

}  // namespace
}  // namespace korvane
