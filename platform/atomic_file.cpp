#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>

namespace korvane {

bool IsTemporaryNameOf(std::string_view name, std::string_view target) {
    const size_t head = target.size() + kTemporaryMark.size();
    if (name.size() <= head || name.substr(0, target.size()) != target ||
        name.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; });
}

}  // namespace korvane
