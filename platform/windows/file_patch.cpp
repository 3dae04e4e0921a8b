/*
 * Overwrites bytes inside an existing file, starting at offset. OPEN_EXISTING makes a missing file
 * an error instead of creating it.
 */
#include "platform/file_patch.h"

#include "platform/windows/checked_file.h"

namespace korvane {

bool WriteIntoFile(const std::string& path, uint64_t offset, std::string_view bytes, std::string& error) {
    DWORD code = 0;
    windows::UniqueHandle file = windows::OpenChecked(path, {GENERIC_WRITE, OPEN_EXISTING}, code, error);
    if (!file.Valid()) return false;
    if (!windows::WriteAll(file.Get(), bytes.data(), bytes.size(), offset) || !file.Close()) {
        // A failed WriteAll skips Close, so the last error still belongs to the step that failed.
        error = windows::FileError(path, GetLastError());
        return false;
    }
    return true;
}

}  // namespace korvane
