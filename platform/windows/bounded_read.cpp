#include "platform/bounded_read.h"

#include <algorithm>

#include "platform/windows/checked_file.h"

namespace korvane {

namespace {

std::string TooLarge(const std::string& path, unsigned long long size, size_t maxBytes) {
    return path + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " bytes such a file may hold";
}

}  // namespace

std::optional<std::string> ReadBoundedFile(const std::string& path, const BoundedRead& how, bool& missing,
                                           std::string& error) {
    missing = false;
    error.clear();
    DWORD code = 0;
    windows::UniqueHandle file = windows::OpenChecked(
        path, {GENERIC_READ, OPEN_EXISTING, how.links == LinkPolicy::Follow}, code, error);
    if (!file.Valid()) {
        missing = windows::IsMissing(code);
        if (missing) error.clear();
        return std::nullopt;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        error = windows::FileError(path, GetLastError());
        return std::nullopt;
    }
    const auto bytes = static_cast<unsigned long long>(size.QuadPart);
    if (bytes > how.maxBytes) {
        error = TooLarge(path, bytes, how.maxBytes);
        return std::nullopt;
    }
    // The file may grow while it is read: one byte past the bound tells.
    const size_t limit = how.maxBytes + 1;
    std::string content(std::min(static_cast<size_t>(bytes) + 1, limit), '\0');
    size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            if (content.size() == limit) break;
            content.resize(std::min(content.size() * 2, limit));
        }
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        if (!ReadFile(file.Get(), content.data() + done, chunk, &read, nullptr)) {
            error = windows::FileError(path, GetLastError());
            return std::nullopt;
        }
        if (read == 0) break;
        done += read;
    }
    if (done > how.maxBytes) {
        error = TooLarge(path, done, how.maxBytes);
        return std::nullopt;
    }
    content.resize(done);
    return content;
}

}  // namespace korvane
