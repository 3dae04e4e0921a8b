// Only one korvane at a time may drive the device: an advisory lock on a
// file, held for the whole run.
#pragma once

#include <memory>
#include <string>

namespace korvane {

class InstanceLock {
public:
    // Nothing when the lock is held by another process or cannot be taken,
    // with a message naming the lock file in error.
    static std::unique_ptr<InstanceLock> Take(const std::string& path, std::string& error);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

// Where the system's devices are locked: /run/lock when it exists, else /tmp.
std::string SystemLockPath();

}  // namespace korvane
