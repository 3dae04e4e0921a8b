/*
 * Opens the file through OpenChecked, takes its size from the open descriptor and lets
 * ReadWithinBound pull the content through a lambda around read(2).
 */
#include "platform/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bounded_reader.h"
#include "platform/posix/checked_open.h"

namespace korvane {

std::optional<std::string> ReadBoundedFile(const std::string& path, const BoundedRead& how, bool& missing,
                                           std::string& error) {
    missing = false;
    error.clear();
    posix::UniqueFd file =
        posix::OpenChecked(path, {.flags = O_RDONLY, .followLinks = how.links == LinkPolicy::Follow}, error);
    if (!file.Valid()) {
        // This relies on OpenChecked leaving errno as open set it. With links followed, a link
        // whose target is gone counts as missing too.
        missing = errno == ENOENT;
        if (missing) error.clear();
        return std::nullopt;
    }
    struct stat status;
    if (fstat(file.Get(), &status) != 0) {
        error = posix::FileError(path, errno);
        return std::nullopt;
    }
    return ReadWithinBound(
        path, static_cast<unsigned long long>(status.st_size), how.maxBytes,
        [&](char* into, size_t room, std::string& readError) -> long long {
            for (;;) {
                const ssize_t n = read(file.Get(), into, room);
                if (n >= 0) return n;
                // A signal that arrives before any byte was read is no failure, so the same read
                // is tried again.
                if (errno == EINTR) continue;
                readError = posix::FileError(path, errno);
                return -1;
            }
        },
        error);
}

}  // namespace korvane
