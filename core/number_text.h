// Numbers as people write them in our files and on the command line, and
// as we write them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// "decimal, or hexadecimal with 0x": digits only, no sign or blanks, at
// most `max`. Nothing when the text is not such a number.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max);

// "0x" and lower-case hexadecimal digits, at least `digits` of them.
std::string Hex(uint32_t value, int digits = 1);

}  // namespace korvane
