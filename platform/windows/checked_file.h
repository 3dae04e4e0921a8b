// Opening files that anyone may have put in place, on Windows: never
// through a link (a reparse point) unless asked, only a regular file, and
// shared, so that a file korvane keeps open never stops another run's
// replacement of it. The Windows pieces of platform/ build on these.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::windows {

// Closes its handle when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle();
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Release();
    // Closes it now; false (the thread's last error set) when that fails.
    bool Close();

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

struct CheckedOpen {
    DWORD access;       // GENERIC_READ, GENERIC_WRITE
    DWORD disposition;  // OPEN_EXISTING, CREATE_NEW, OPEN_ALWAYS, ...
    bool followLinks = false;
};

// The open regular file, or an invalid one with the Windows error in code
// (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when nothing stands at the
// path) and "PATH: reason" in error.
UniqueHandle OpenChecked(const std::string& path, const CheckedOpen& how, DWORD& code, std::string& error);

// Whether a Windows error says that nothing stands at the path.
bool IsMissing(DWORD code);

// "PATH: reason" for a Windows error code (a folder where a file belongs:
// "Is a directory", as on POSIX).
std::string FileError(const std::string& path, DWORD code);

// The system's text for a Windows error code, without its closing full stop.
std::string ErrorText(DWORD code);

// Writes all of data at offset (or at the file position when there is
// none); false with the thread's last error set.
bool WriteAll(HANDLE file, const void* data, size_t size, std::optional<uint64_t> offset = std::nullopt);

}  // namespace korvane::windows
