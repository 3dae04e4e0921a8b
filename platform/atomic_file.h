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

// The temporary files are named beside path: path, this mark, and letters,
// digits or dashes that no other run uses. No other name is ever theirs, so
// a user's copy such as device0.flash.backup is never taken for one.
inline constexpr std::string_view kTemporaryMark = ".korvane-new-";

// Whether name (a file name, no folder) is one that WriteFileAtomically
// gives a temporary file for the file named target: what a killed run may
// leave behind, and the only names a clean-up may remove.
bool IsTemporaryNameOf(std::string_view name, std::string_view target);

// Writes data into a new file of a name no other run uses, beside path, and
// then puts it in place. With ExistingFile::Keep, finding a file at path is
// no failure: someone created it first, and theirs stays. A symbolic link at
// path is replaced, never followed. On failure nothing is left behind, and
// error holds "PATH: reason".
bool WriteFileAtomically(const std::string& path, std::string_view data, ExistingFile existing, std::string& error);

}  // namespace korvane
