/*
 * Recognises leftover temporary files by their names alone, without looking at the disk.
 */
#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace korvane {

bool IsTemporaryNameOf(std::string_view name, std::string_view target) {
    const std::string head = std::string(target) + std::string(kTemporaryMark);
    // A name that ends with the mark is refused here, since all_of accepts an empty tail.
    if (name.size() <= head.size() || !name.starts_with(head)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; });
}

}  // namespace korvane
