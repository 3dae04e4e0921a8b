// Overwriting part of a file in place, as a device programs part of its
// flash: the rest of the file stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Writes bytes at offset into the existing regular file at path, opened
// without blocking and never through a symbolic link; false with
// "PATH: reason" in error.
bool WriteIntoFile(const std::string& path, uint64_t offset, std::string_view bytes, std::string& error);

}  // namespace korvane
