// A file that a run writes as it goes, such as a trace: made anew in place
// of whatever stood at its path, and each piece handed to the system at
// once, so that a run killed half-way leaves everything written so far.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class GrowingFile {
public:
    // A new regular file at path: a regular file or a symbolic link that
    // stood there is removed first (the link itself, never what it points
    // to), anything else refused ("PATH: not a regular file"), and the file
    // is created exclusively, so nothing is written through a link planted
    // meanwhile. Nothing on failure, with "PATH: reason" in error.
    static std::unique_ptr<GrowingFile> Create(const std::string& path, std::string& error);
    virtual ~GrowingFile() = default;

    // Appends text; false with "PATH: reason" in error.
    virtual bool Append(std::string_view text, std::string& error) = 0;
};

// The platform's name, as a trace's header gives it.
const char* PlatformName();

}  // namespace korvane
