// The build's programs as the tests run them: found beside the folder of
// the test program, started as child processes with their standard handles
// of the test's choosing, and ended whatever the test found, so that no
// message box is left waiting for a user.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::testing {

// korvane.exe or korvanew.exe: the build puts them one folder above the
// test program.
inline std::wstring BuiltProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path().parent_path() / name).wstring();
}

inline std::wstring WindowedProgram() { return BuiltProgram(L"korvanew.exe"); }
inline std::wstring ConsoleProgram() { return BuiltProgram(L"korvane.exe"); }

class ChildProcess {
public:
    // Runs program with arguments (already quoted as a command line) in
    // folder; its standard output and error go to the file output, or
    // nowhere when none is given. Started() says whether it runs.
    ChildProcess(const std::wstring& program, const std::wstring& arguments, const std::filesystem::path& folder,
                 const std::optional<std::filesystem::path>& output = std::nullopt) {
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        // Inheritable, so that it holds none of the test's own handles.
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, 0, nullptr);
        const HANDLE written = output ? CreateFileW(output->wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                    &inheritable, CREATE_ALWAYS, 0, nullptr)
                                      : INVALID_HANDLE_VALUE;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nowhere;
        startup.hStdOutput = startup.hStdError = written != INVALID_HANDLE_VALUE ? written : nowhere;
        m_started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.wstring().c_str(), &startup, &m_info) != 0;
        m_startError = m_started ? 0 : GetLastError();
        if (written != INVALID_HANDLE_VALUE) CloseHandle(written);
        if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    }
    ~ChildProcess() {
        if (!m_started) return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_info.hProcess, 99);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_started; }
    DWORD StartError() const { return m_startError; }
    DWORD ThreadId() const { return m_info.dwThreadId; }
    // Whether it has ended, waiting up to `ms` for that.
    bool Ended(DWORD ms) const { return WaitForSingleObject(m_info.hProcess, ms) == WAIT_OBJECT_0; }
    // Its exit status once it has ended.
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
    DWORD m_startError = 0;
};

}  // namespace korvane::testing
