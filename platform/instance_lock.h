// Only one korvane at a time may drive a device: an advisory lock, held for
// as long as the object lives, that only those allowed to drive the device
// can take.
#pragma once

#include <memory>
#include <string>

namespace korvane {

class InstanceLock {
public:
    // A lock on the device node itself: whoever may open the device may
    // hold it, and nobody else. (On Windows, where anyone may open a HID
    // interface, a named mutex of the interface's path.) Nothing, with the message in error, when
    // another process holds it; nothing with error empty when this user
    // cannot open the node (and so cannot drive it either).
    static std::unique_ptr<InstanceLock> OnDevice(const std::string& node, std::string& error);

    // A lock on a file kept for it in a folder, for a device whose state
    // lives in that folder: created when missing, readable by its owner only
    // (root gives a file it creates to the folder's owner, whose own runs
    // must be able to take it). What stands at the path must be a regular
    // file, not a link; it is never opened in a way that can block. Nothing
    // on failure, with the message in error.
    static std::unique_ptr<InstanceLock> OnFile(const std::string& path, std::string& error);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    // What holds the lock: a descriptor on POSIX, a handle on Windows.
    struct Held;
    explicit InstanceLock(std::unique_ptr<Held> held);
    std::unique_ptr<Held> m_held;
};

// What a run that finds the lock taken says.
std::string LockHeldText(const std::string& path);

}  // namespace korvane
