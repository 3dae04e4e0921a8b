// Korvane's texts are UTF-8 on every platform; Windows' wide-character
// calls take and give UTF-16. Every file name and every text of the system
// passes through here, so that no character is lost to the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace korvane::windows {

// A byte that is not UTF-8 becomes U+FFFD, as Windows' own conversion does.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view text);

}  // namespace korvane::windows
