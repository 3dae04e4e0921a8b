/*
 * Reads a whole file into a string within a size limit. OpenChecked supplies the handle, and
 * ReadWithinBound gets the file's size, the limit and a callback that reads the next piece from
 * that handle.
 */
#include "platform/bounded_read.h"

#include <algorithm>

#include "platform/bounded_reader.h"
#include "platform/windows/checked_file.h"

namespace korvane {

std::optional<std::string> ReadBoundedFile(const std::string& path, const BoundedRead& how, bool& missing,
                                           std::string& error) {
    missing = false;
    error.clear();
    DWORD code = 0;
    windows::UniqueHandle file =
        windows::OpenChecked(path, {GENERIC_READ, OPEN_EXISTING, how.links == LinkPolicy::Follow}, code, error);
    if (!file.Valid()) {
        // A missing file is told by the flag alone, with error empty; other failures to open keep
        // their text.
        missing = windows::IsMissing(code);
        if (missing) error.clear();
        return std::nullopt;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        error = windows::FileError(path, GetLastError());
        return std::nullopt;
    }
    return ReadWithinBound(
        path, static_cast<unsigned long long>(size.QuadPart), how.maxBytes,
        [&](char* into, size_t room, std::string& readError) -> long long {
            DWORD read = 0;
            // ReadFile counts in a DWORD, so one call asks for at most 1 GiB. The callback returns
            // the bytes read, 0 at the end of the file and -1 on failure.
            if (!ReadFile(file.Get(), into, static_cast<DWORD>(std::min<size_t>(room, 1u << 30)), &read, nullptr)) {
                readError = windows::FileError(path, GetLastError());
                return -1;
            }
            return read;
        },
        error);
}

}  // namespace korvane
