/*
 * Reads a file through a callback into a buffer that grows by doubling, and holds it to the bound
 * twice: by its stated size before reading, and by the bytes that really came afterwards.
 */
#include "platform/bounded_reader.h"

#include <algorithm>

namespace korvane {

namespace {

std::string TooLarge(const std::string& path, unsigned long long size, size_t maxBytes) {
    return path + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " bytes such a file may hold";
}

}  // namespace

std::optional<std::string> ReadWithinBound(const std::string& path, unsigned long long size, size_t maxBytes,
                                           const ReadChunk& read, std::string& error) {
    if (size > maxBytes) {
        error = TooLarge(path, size, maxBytes);
        return std::nullopt;
    }
    // The file may grow while it is read: one byte past the bound tells.
    const size_t limit = maxBytes + 1;
    // The spare byte lets an unchanged file reach its end without a resize: 100 bytes stated give
    // a buffer of 101, and the read after the hundredth byte returns 0.
    std::string content(std::min(static_cast<size_t>(size) + 1, limit), '\0');
    size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            // A buffer full at the limit holds maxBytes + 1 bytes, which the check after the loop
            // refuses.
            if (content.size() == limit) break;
            content.resize(std::min(content.size() * 2, limit));
        }
        const long long n = read(content.data() + done, content.size() - done, error);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > maxBytes) {
        error = TooLarge(path, done, maxBytes);
        return std::nullopt;
    }
    content.resize(done);
    return content;
}

}  // namespace korvane
