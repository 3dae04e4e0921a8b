/*
 * Overwrites bytes inside an existing file, starting at offset. Neither O_CREAT nor O_TRUNC is
 * requested, and a failed close counts as a failed write, since some errors only surface there.
 */
#include "platform/file_patch.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/checked_open.h"

namespace korvane {

bool WriteIntoFile(const std::string& path, uint64_t offset, std::string_view bytes, std::string& error) {
    posix::UniqueFd file = posix::OpenChecked(path, {.flags = O_WRONLY}, error);
    if (!file.Valid()) return false;
    if (!posix::WriteAll(file.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) || !file.Close()) {
        error = posix::FileError(path, errno);
        return false;
    }
    return true;
}

}  // namespace korvane
