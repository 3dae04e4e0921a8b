// A UTF-8 file name as a std::filesystem path. A path made from a plain
// string takes it in the system's narrow encoding, which on Windows is the
// ANSI code page: a name outside it would be lost.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace korvane
