// Opening a file that anyone may have put there: never blocking (a FIFO or a
// device planted at the path cannot hang the run), through a symbolic link
// only when asked, and only when it is the kind of file expected.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvane::posix {

// Closes its descriptor when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    // Closes it now; false (errno set) when the close reported an error,
    // such as a delayed write failure.
    bool Close();

private:
    int m_fd = -1;
};

enum class FileKind {
    Regular,
    Any,  // a device node, which the system keeps (tests stand in regular files)
};

struct CheckedOpen {
    int flags;  // O_RDONLY, O_WRONLY, ... and O_CREAT, O_EXCL, O_TRUNC
    FileKind kind = FileKind::Regular;
    bool followLinks = false;
    mode_t createMode = 0600;
};

// The open file, or an invalid one with errno set and "PATH: reason" in
// error (errno ENOENT when nothing stands at the path).
UniqueFd OpenChecked(const std::string& path, const CheckedOpen& how, std::string& error);

// "PATH: reason" for an error of open(2) or of the calls after it.
std::string FileError(const std::string& path, int error);

// A file root has just created in a folder that belongs to someone else is
// given to the folder's owner, so that the owner's own runs can use it.
// Where that fails the file stays root's (root's runs still work, the
// owner's say that they cannot open it), so the result may be ignored.
bool GiveToFolderOwner(int fd, const std::string& path);

// Writes all of data at offset (or at the file position when offset is
// negative), resuming after interruptions; false with errno set.
bool WriteAll(int fd, const void* data, size_t size, off_t offset = -1);

}  // namespace korvane::posix
