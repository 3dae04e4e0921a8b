#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/checked_open.h"

namespace korvane {

namespace {

constexpr mode_t kFileMode = 0644;

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, ExistingFile existing, std::string& error) {
    // mkstemp makes the name unique, so runs that write the same file at
    // once never write into each other's temporary file.
    std::string temporary = path + std::string(kTemporaryMark) + "XXXXXX";
    posix::UniqueFd file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.Valid()) {
        error = posix::FileError(path, errno);
        return false;
    }
    const auto fail = [&](int reason) {
        unlink(temporary.c_str());
        error = posix::FileError(path, reason);
        return false;
    };
    // Root's state and config files in a user's machine folder stay the
    // user's, as its lock file does.
    posix::GiveToFolderOwner(file.Get(), path);
    if (fchmod(file.Get(), kFileMode) != 0 || !posix::WriteAll(file.Get(), data.data(), data.size()) || !file.Close()) {
        return fail(errno);
    }
    if (existing == ExistingFile::Replace) {
        if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
        return true;
    }
    // A hard link is put in place only where nothing stands yet.
    if (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) return fail(errno);
    unlink(temporary.c_str());
    return true;
}

}  // namespace korvane
