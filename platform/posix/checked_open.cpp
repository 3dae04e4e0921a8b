/*
 * Opens files under fixed safeguards and looks at the kind of file only once it is open, through
 * the descriptor. OpenChecked hands back a UniqueFd that owns the descriptor, and the helpers
 * after it work on the raw number without closing it. Failures travel through errno, which
 * FileError turns into text.
 */
#include "platform/posix/checked_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvane::posix {

namespace {

const char* KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

bool IsKind(mode_t mode, FileKind kind) { return kind == FileKind::Any || S_ISREG(mode); }

}  // namespace

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        // Release empties the other object, so only one of the two ever closes the descriptor.
        m_fd = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Release runs first, so the destructor cannot close the same number again after another open has
// reused it.
bool UniqueFd::Close() {
    // Linux frees the descriptor even when close fails, so it is never retried.
    return close(Release()) == 0;
}

std::string FileError(const std::string& path, int error) {
    if (error == ELOOP) return path + ": is a symbolic link, which korvane does not follow here";
    return path + ": " + std::strerror(error);
}

UniqueFd OpenChecked(const std::string& path, const CheckedOpen& how, std::string& error) {
    // O_NONBLOCK makes opening a FIFO for reading return at once instead of waiting for a writer;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int flags = how.flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!how.followLinks) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = open(path.c_str(), flags, how.createMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Building the message may change errno, so it is saved here and put back for callers that
        // test it, as ReadBoundedFile does for ENOENT.
        const int reason = errno;
        // Where links are followed, ELOOP means a loop of them, not a link.
        error = reason == ELOOP && how.followLinks ? path + ": is a loop of symbolic links" : FileError(path, reason);
        errno = reason;
        return UniqueFd();
    }
    UniqueFd file(fd);
    struct stat status;
    if (fstat(fd, &status) != 0) {
        const int reason = errno;
        error = FileError(path, reason);
        errno = reason;
        return UniqueFd();
    }
    if (!IsKind(status.st_mode, how.kind)) {
        error = path + ": is " + KindName(status.st_mode) + ", not a regular file";
        errno = EINVAL;
        return UniqueFd();
    }
    return file;
}

bool GiveToFolderOwner(int fd, const std::string& path) {
    if (geteuid() != 0) return true;
    // A bare file name has an empty parent path, which stands for the current folder below.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat status;
    if (stat(folder.empty() ? "." : folder.c_str(), &status) != 0 || status.st_uid == 0) return true;
    return fchown(fd, status.st_uid, status.st_gid) == 0;
}

bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // Each round resumes behind what was written: at offset 4096, after a short write of 100
        // bytes, the next one goes to 4196.
        const ssize_t n = offset < 0 ? write(fd, bytes + done, size - done)
                                     : pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO gives the caller a reason to report.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace korvane::posix
