#include "platform/instance_lock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/windows/checked_file.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// One name per interface, whatever case its path is written in: a hash
// keeps within the length a name may have and out of its reserved "\".
std::string MutexName(const std::string& path) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Global\\korvane-device-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

struct InstanceLock::Held {
    windows::UniqueHandle handle;
    bool ownsMutex = false;

    ~Held() {
        if (ownsMutex) ReleaseMutex(handle.Get());
    }

    static std::unique_ptr<Held> Of(windows::UniqueHandle handle, bool ownsMutex) {
        auto held = std::make_unique<Held>();
        held->handle = std::move(handle);
        held->ownsMutex = ownsMutex;
        return held;
    }
};

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : m_held(std::move(held)) {}

InstanceLock::~InstanceLock() = default;

std::unique_ptr<InstanceLock> InstanceLock::OnDevice(const std::string& node, std::string& error) {
    error.clear();
    windows::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, windows::Wide(MutexName(node)).c_str()));
    if (mutex.Get() == nullptr) {
        mutex.Release();
        error = "cannot lock " + windows::FileError(node, GetLastError());
        return nullptr;
    }
    // A mutex whose holder ended without letting it go is free again.
    const DWORD taken = WaitForSingleObject(mutex.Get(), 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        error = taken == WAIT_TIMEOUT ? LockHeldText(node) : "cannot lock " + windows::FileError(node, GetLastError());
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(Held::Of(std::move(mutex), true)));
}

std::unique_ptr<InstanceLock> InstanceLock::OnFile(const std::string& path, std::string& error) {
    error.clear();
    DWORD code = 0;
    windows::UniqueHandle file = windows::OpenChecked(path, {GENERIC_READ, OPEN_ALWAYS}, code, error);
    if (!file.Valid()) {
        error = "cannot open the lock file " + error;
        return nullptr;
    }
    // A byte-range lock on the file's first byte: Windows lets it go when
    // the handle is closed or the process ends.
    OVERLAPPED first{};
    if (!LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        const DWORD reason = GetLastError();
        error = reason == ERROR_LOCK_VIOLATION ? LockHeldText(path) : "cannot lock " + windows::FileError(path, reason);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(Held::Of(std::move(file), false)));
}

}  // namespace korvane
