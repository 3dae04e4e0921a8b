// Replacing a file as a whole: a reader, or a run killed at any point, finds
// the old file or the new one, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

enum class ExistingFile {
    Replace,  // the new content takes the place of what stands at the path
    Keep,     // a file already at the path wins and is left as it is
};

// Writes data into a new file of a name no other run uses, beside path, and
// then puts it in place. With ExistingFile::Keep, finding a file at path is
// no failure: someone created it first, and theirs stays. A symbolic link at
// path is replaced, never followed. On failure nothing is left behind, and
// error holds "PATH: reason".
bool WriteFileAtomically(const std::string& path, std::string_view data, ExistingFile existing, std::string& error);

}  // namespace korvane
