// The part of reading a file within a bound that every platform shares:
// each platform's ReadBoundedFile opens and checks the file, then hands its
// size and a way to read it here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace korvane {

// Reads into the buffer up to its size; returns the bytes read, 0 at the
// end of the file, or -1 after setting the error.
using ReadChunk = std::function<long long(char* into, size_t room, std::string& error)>;

// The whole content of an open file of the given size, never reading more
// than maxBytes + 1 bytes. Nothing, with "PATH: reason" in error, when the
// file is, or grows while it is read to be, larger than maxBytes.
std::optional<std::string> ReadWithinBound(const std::string& path, unsigned long long size, size_t maxBytes,
                                           const ReadChunk& read, std::string& error);

}  // namespace korvane
