#include "platform/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/checked_open.h"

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
    posix::UniqueFd file = posix::OpenChecked(
        path, {.flags = O_RDONLY, .followLinks = how.links == LinkPolicy::Follow}, error);
    if (!file.Valid()) {
        missing = errno == ENOENT;
        if (missing) error.clear();
        return std::nullopt;
    }
    struct stat status;
    if (fstat(file.Get(), &status) != 0) {
        error = posix::FileError(path, errno);
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(status.st_size) > how.maxBytes) {
        error = TooLarge(path, static_cast<unsigned long long>(status.st_size), how.maxBytes);
        return std::nullopt;
    }
    // The file may grow while it is read: one byte past the bound tells.
    const size_t limit = how.maxBytes + 1;
    std::string content(std::min(static_cast<size_t>(status.st_size) + 1, limit), '\0');
    size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            if (content.size() == limit) break;
            content.resize(std::min(content.size() * 2, limit));
        }
        const ssize_t n = read(file.Get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = posix::FileError(path, errno);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > how.maxBytes) {
        error = TooLarge(path, done, how.maxBytes);
        return std::nullopt;
    }
    content.resize(done);
    return content;
}

}  // namespace korvane
