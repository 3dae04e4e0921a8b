#include "platform/new_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"

namespace korvane {

// A new folder inherits its parent's permissions: nothing to give away.
bool MakeFolder(const std::string& path, std::string& error) {
    std::error_code created;
    const std::filesystem::path folder = Utf8Path(path);
    std::filesystem::create_directory(folder, created);
    std::error_code ignored;
    if (std::filesystem::is_directory(folder, ignored)) return true;
    // Something else in the way is named as on every platform, not by the
    // create's "File exists".
    const bool standing = std::filesystem::exists(std::filesystem::symlink_status(folder, ignored));
    error = path + ": " + (standing || !created ? "is not a directory" : created.message());
    return false;
}

}  // namespace korvane
