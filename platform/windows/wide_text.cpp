/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, first to measure and then to fill
 * a string of exactly that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace korvane::windows {

std::wstring Wide(std::string_view utf8) {
    // The system takes lengths as int and fails on zero, so empty or larger text gives an empty
    // result, the same as a failed conversion.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring result(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, result.data(), units);
    return result;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), bytes, nullptr, nullptr);
    return result;
}

}  // namespace korvane::windows
