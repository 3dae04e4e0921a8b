/*
 * Writes the version text into a newly created file: the old entry is unlinked, then come an
 * exclusive create, a write loop and a checked close. A failure after creation removes the new
 * file.
 */
#include "hid/fw_version_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane {

std::string FwVersionText(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "FW Ver. 0x%x ", version);
    return text;
}

bool WriteFwVersionFile(const std::string& path, uint32_t version, std::string& error) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    // O_EXCL with O_NOFOLLOW: if anything reappears at the path after the
    // unlink, creation fails instead of writing through it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string text = FwVersionText(version);
    size_t done = 0;
    // A write may take fewer bytes than asked for, so done marks where the next pass goes on.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of zero sets no errno, so EIO is reported.
            error = std::strerror(n < 0 ? errno : EIO);
            close(fd);
            unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A write error may surface only at close.
    if (close(fd) != 0) {
        error = std::strerror(errno);
        unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace korvane
