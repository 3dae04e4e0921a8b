#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

std::unique_ptr<InstanceLock> InstanceLock::Take(const std::string& path, std::string& error) {
    // Read-only is enough for flock, so a user's run can lock the file a
    // root run created, and no world-writable file is needed.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        close(fd);
        error = reason == EWOULDBLOCK
                    ? "another korvane is driving the device (it holds " + path + "); wait for it to finish"
                    : "cannot lock " + path + ": " + std::strerror(reason);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() { close(m_fd); }

std::string SystemLockPath() {
    return access("/run/lock", W_OK) == 0 ? "/run/lock/korvane.lock" : "/tmp/korvane.lock";
}

}  // namespace korvane
