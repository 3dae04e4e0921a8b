/*
 * Holds an exclusive flock on a device node or a lock file, so that two runs do not use the same
 * one. Both factories open a descriptor, lock it without waiting and move it into Held; the lock
 * lasts as long as that descriptor stays open, so it must live inside the InstanceLock.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
        // EWOULDBLOCK means that another open file holds the lock; other errors mean that locking
        // itself failed.
        error = errno == EWOULDBLOCK ? LockHeldText(path) : "cannot lock " + posix::FileError(path, errno);
        return false;
    }
    return true;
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
    // A null result with an empty error means the node could not be opened; with a text, that the
    // lock was held or failed.
    if (!file.Valid() || !LockExclusively(file.Get(), node, error)) return nullptr;
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::make_unique<Held>(Held{std::move(file)})));
}

std::unique_ptr<InstanceLock> InstanceLock::OnFile(const std::string& path, std::string& error) {
    error.clear();
    // Created here, or found: two tries cover one that vanishes in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL tells a file created here from one found, so that only a new one is given to the
        // folder's owner.
        posix::UniqueFd file =
            posix::OpenChecked(path, {.flags = O_RDONLY | O_CREAT | O_EXCL, .createMode = kLockFileMode}, error);
        if (file.Valid()) {
            posix::GiveToFolderOwner(file.Get(), path);
        } else if (errno == EEXIST) {
            file = posix::OpenChecked(path, {.flags = O_RDONLY}, error);
            // The file was there for the first open and gone for the second: start over and create
            // it.
            if (!file.Valid() && errno == ENOENT) continue;
        }
        if (!file.Valid() || !LockExclusively(file.Get(), path, error)) return nullptr;
        return std::unique_ptr<InstanceLock>(new InstanceLock(std::make_unique<Held>(Held{std::move(file)})));
    }
    // Reached only when the file vanished on both tries.
    return nullptr;
}

}  // namespace korvane
