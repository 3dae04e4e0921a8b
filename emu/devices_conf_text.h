// devices.conf as text: its sections and their keys and values, each with
// its line, and the checks of a value's form that name the file and line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/devices_conf_keys.h"

namespace korvane::emu {

struct ConfEntry {
    std::string value;
    int line;
};

struct ConfSection {
    std::string name;  // "device" or "bus"
    int line;
    std::map<std::string, ConfEntry> entries;

    // The key's entry, or nullptr when the section does not give it.
    const ConfEntry* Find(ConfKey key) const;
};

// Says what is wrong where: "FILE:LINE: reason", into the error it was given.
class ConfReader {
public:
    ConfReader(const std::string& fileName, std::string& error) : m_fileName(fileName), m_error(error) {}

    // Always false, so that a check can return it.
    bool Fail(int line, const std::string& reason);
    bool Number(const ConfEntry& e, const std::string& key, long max, long& out);
    bool Flag(const ConfEntry& e, const std::string& key, bool& out);
    bool HexBytes(const ConfEntry& e, std::vector<uint8_t>& out);

private:
    const std::string& m_fileName;
    std::string& m_error;
};

// The sections in order; false (the reader says why) on a line that is not
// a section header, a known key given once, a comment or blank.
bool SplitSections(const std::string& text, ConfReader& reader, std::vector<ConfSection>& sections);

}  // namespace korvane::emu
