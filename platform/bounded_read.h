// Reading a file that someone other than this run may have put in place:
// whole, within a bound that fits its kind, and never in a way that can
// hang or exhaust the run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvane {

enum class LinkPolicy {
    Refuse,  // the file is korvane's own: a symbolic link in its place is refused
    Follow,  // the file is the user's, who may keep it elsewhere
};

struct BoundedRead {
    size_t maxBytes;
    LinkPolicy links = LinkPolicy::Refuse;
};

// The content of the regular file at path. It is opened without blocking,
// so that a FIFO or a device planted there cannot hang the run, and refused
// unless it is a regular file of at most maxBytes, which is checked before
// anything is read. Nothing on failure: missing is set when nothing stands
// at the path (error then empty), else error holds "PATH: reason".
std::optional<std::string> ReadBoundedFile(const std::string& path, const BoundedRead& how, bool& missing,
                                           std::string& error);

}  // namespace korvane
