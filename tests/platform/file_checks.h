// What the contract tests of korvane's file pieces check on every platform.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvane::testing {

// Line ends a text-mode write or read would have translated, and the byte
// that ends a text file on Windows.
inline constexpr std::string_view kExactBytes = "FW Ver. 0x2309 \n\r\n\x1a end";

// A failure names the file and the system's reason: "PATH: reason". POSIX's
// reasons are its own fixed texts, checked whole; Windows words them in the
// user's language (and Wine in its own), so there the message must begin
// with the path and go on to a reason. Where a Windows message leads with
// more words before the path, windowsLead gives them.
inline ::testing::AssertionResult NamesTheFile(const std::string& error, const std::string& path,
                                               [[maybe_unused]] const std::string& posixReason,
                                               [[maybe_unused]] const std::string& windowsLead = "") {
#ifdef _WIN32
    const std::string start = windowsLead + path + ": ";
    if (error.rfind(start, 0) == 0 && error.size() > start.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected \"" << start << "<the system's reason>\", got \"" << error
                                         << "\"";
#else
    const std::string expected = path + ": " + posixReason;
    if (error == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected \"" << expected << "\", got \"" << error << "\"";
#endif
}

}  // namespace korvane::testing
