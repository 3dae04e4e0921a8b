// Text a device supplies (its name, strings, interface path) made safe to
// show: a device must not be able to drive the user's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Control characters (C0, DEL and C1) and bytes that are not part of valid
// UTF-8 become \xNN; every other character passes unchanged.
std::string PrintableText(std::string_view text);

// At most maxBytes bytes, never ending inside a UTF-8 character.
std::string CutAtCharacterBoundary(std::string_view text, size_t maxBytes);

}  // namespace korvane
