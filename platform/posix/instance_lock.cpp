#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/checked_open.h"

namespace korvane {

namespace {

constexpr mode_t kLockFileMode = 0600;

// flock belongs to the open file, so any descriptor that reaches the file
// or node will do, whatever its access mode.
bool LockExclusively(int fd, const std::string& path, std::string& error) {
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = errno == EWOULDBLOCK ? LockHeldText(path) : "cannot lock " + posix::FileError(path, errno);
        return false;
    }
    return true;
}

// Root's new lock file belongs to the folder's owner, so that the owner's
// own runs can open it later. Where that fails the file stays root's: root's
// runs still work, and the owner's say that they cannot open it.
bool GiveToFolderOwner(int fd, const std::string& path) {
    if (geteuid() != 0) return true;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat status;
    if (stat(folder.empty() ? "." : folder.c_str(), &status) != 0 || status.st_uid == 0) return true;
    return fchown(fd, status.st_uid, status.st_gid) == 0;
}

}  // namespace

struct InstanceLock::Held {
    posix::UniqueFd file;
};

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : m_held(std::move(held)) {}

InstanceLock::~InstanceLock() = default;

std::unique_ptr<InstanceLock> InstanceLock::OnDevice(const std::string& node, std::string& error) {
    error.clear();
    std::string ignored;
    posix::UniqueFd file = posix::OpenChecked(node, {.flags = O_RDONLY, .kind = posix::FileKind::Any}, ignored);
    if (!file.Valid() || !LockExclusively(file.Get(), node, error)) return nullptr;
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::make_unique<Held>(Held{std::move(file)})));
}

std::unique_ptr<InstanceLock> InstanceLock::OnFile(const std::string& path, std::string& error) {
    error.clear();
    // Created here, or found: two tries cover one that vanishes in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        posix::UniqueFd file = posix::OpenChecked(
            path, {.flags = O_RDONLY | O_CREAT | O_EXCL, .createMode = kLockFileMode}, error);
        if (file.Valid()) {
            GiveToFolderOwner(file.Get(), path);
        } else if (errno == EEXIST) {
            file = posix::OpenChecked(path, {.flags = O_RDONLY}, error);
            if (!file.Valid() && errno == ENOENT) continue;
        }
        if (!file.Valid() || !LockExclusively(file.Get(), path, error)) return nullptr;
        return std::unique_ptr<InstanceLock>(new InstanceLock(std::make_unique<Held>(Held{std::move(file)})));
    }
    return nullptr;
}

}  // namespace korvane
