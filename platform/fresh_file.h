// Writing a small result file into a folder the user chose, such as the
// current one, where anything may already stand under its name.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Puts a new file holding content at path in place of whatever stands
// there: that is removed (a symbolic link too, never followed) and the file
// created anew, so nothing is ever written through a planted link. Where the
// folder refuses the removal (a sticky folder, a folder without write
// permission) but a regular file of one link stands there, that file is
// rewritten in place. False with "PATH: reason" in error; nothing is written
// then.
bool WriteFreshFile(const std::string& path, std::string_view content, std::string& error);

}  // namespace korvane
