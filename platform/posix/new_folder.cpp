#include "platform/new_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/checked_open.h"

namespace korvane {

bool MakeFolder(const std::string& path, std::string& error) {
    if (mkdir(path.c_str(), 0777) != 0) {
        const int reason = errno;
        struct stat standing {};
        if (reason == EEXIST) {
            if (stat(path.c_str(), &standing) == 0 && S_ISDIR(standing.st_mode)) return true;
            error = path + ": is not a directory";  // a link to nowhere too
            return false;
        }
        error = posix::FileError(path, reason);
        return false;
    }
    // Given away through a descriptor of the folder just made, never
    // through a name that someone could have replaced meanwhile.
    const posix::UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Valid()) posix::GiveToFolderOwner(folder.Get(), path);
    return true;
}

}  // namespace korvane
