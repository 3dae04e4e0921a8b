#include "platform/growing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/checked_open.h"

namespace korvane {

namespace {

class PosixGrowingFile final : public GrowingFile {
public:
    PosixGrowingFile(std::string path, posix::UniqueFd file) : m_path(std::move(path)), m_file(std::move(file)) {}

    bool Append(std::string_view text, std::string& error) override {
        if (posix::WriteAll(m_file.Get(), text.data(), text.size())) return true;
        error = posix::FileError(m_path, errno);
        return false;
    }

private:
    std::string m_path;
    posix::UniqueFd m_file;
};

}  // namespace

std::unique_ptr<GrowingFile> GrowingFile::Create(const std::string& path, std::string& error) {
    // Only a file or a link is ours to replace: a run as root must never
    // unlink a device node, a FIFO or a socket that stands at the path.
    struct stat standing {};
    if (lstat(path.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = posix::FileError(path, errno);
        return nullptr;
    }
    posix::UniqueFd file =
        posix::OpenChecked(path, {.flags = O_WRONLY | O_CREAT | O_EXCL | O_APPEND, .createMode = 0644}, error);
    if (!file.Valid()) return nullptr;
    return std::make_unique<PosixGrowingFile>(path, std::move(file));
}

const char* PlatformName() { return "linux"; }

}  // namespace korvane
