#include "platform/atomic_file.h"

#include <atomic>

#include "platform/windows/checked_file.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// A name beside path that no other run, and no earlier write of this one,
// uses: the process id, a counter and the clock. CREATE_NEW refuses a name
// that is taken all the same.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return path + std::string(kTemporaryMark) + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(static_cast<unsigned long long>(now.QuadPart) + attempt);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, ExistingFile existing, std::string& error) {
    std::string temporary;
    windows::UniqueHandle file;
    DWORD code = 0;
    for (unsigned attempt = 0; attempt < 16 && !file.Valid(); ++attempt) {
        temporary = TemporaryName(path, attempt);
        file = windows::OpenChecked(temporary, {GENERIC_WRITE, CREATE_NEW}, code, error);
        if (!file.Valid() && code != ERROR_FILE_EXISTS) break;
    }
    if (!file.Valid()) {
        error = windows::FileError(path, code);
        return false;
    }
    const auto fail = [&](DWORD reason) {
        file.Close();
        DeleteFileW(windows::Wide(temporary).c_str());
        error = windows::FileError(path, reason);
        return false;
    };
    // Flushed before the rename, so that the name never stands for a file
    // whose content is not yet on the disk.
    if (!windows::WriteAll(file.Get(), data.data(), data.size()) || !FlushFileBuffers(file.Get()) || !file.Close()) {
        return fail(GetLastError());
    }
    // The C runtime's rename() refuses to replace: MoveFileEx does, and
    // replaces a link at path itself, never what it points to.
    const DWORD replace = existing == ExistingFile::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(windows::Wide(temporary).c_str(), windows::Wide(path).c_str(), replace | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD reason = GetLastError();
    if (existing == ExistingFile::Keep && (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS)) {
        // Someone created it first: theirs stays.
        DeleteFileW(windows::Wide(temporary).c_str());
        return true;
    }
    return fail(reason);
}

}  // namespace korvane
