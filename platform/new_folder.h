// A folder that a run needs and may have to make, such as an emulated
// machine's.
#pragma once

#include <string>

namespace korvane {

// Makes the folder at path unless one stands there already. Where files
// have owners, a folder made by root in a folder that belongs to someone
// else is given to that owner, as the files written there are, so that the
// owner's own runs can use it. False, with "PATH: reason" in error, when no
// folder stands at path afterwards.
bool MakeFolder(const std::string& path, std::string& error);

}  // namespace korvane
