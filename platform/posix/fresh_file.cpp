#include "platform/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/checked_open.h"

namespace korvane {

namespace {

// The entry may not be removed: rewrite the file it names, if it is a plain
// file with no other name whose content this would change.
bool RewriteInPlace(const std::string& path, std::string_view content, int removeError, std::string& error) {
    std::string ignored;
    posix::UniqueFd file = posix::OpenChecked(path, {.flags = O_WRONLY}, ignored);
    struct stat status;
    if (!file.Valid() || fstat(file.Get(), &status) != 0 || status.st_nlink != 1) {
        error = posix::FileError(path, removeError);
        return false;
    }
    if (!posix::WriteAll(file.Get(), content.data(), content.size(), 0) ||
        ftruncate(file.Get(), static_cast<off_t>(content.size())) != 0 || !file.Close()) {
        error = posix::FileError(path, errno);
        return false;
    }
    return true;
}

}  // namespace

bool WriteFreshFile(const std::string& path, std::string_view content, std::string& error) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int reason = errno;
        if (reason == EPERM || reason == EACCES) return RewriteInPlace(path, content, reason, error);
        error = posix::FileError(path, reason);
        return false;
    }
    // O_EXCL: if anything reappears at the path after the removal, creation
    // fails instead of writing through it.
    posix::UniqueFd file = posix::OpenChecked(path, {.flags = O_WRONLY | O_CREAT | O_EXCL, .createMode = 0644}, error);
    if (!file.Valid()) return false;
    if (!posix::WriteAll(file.Get(), content.data(), content.size()) || !file.Close()) {
        error = posix::FileError(path, errno);
        unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace korvane
