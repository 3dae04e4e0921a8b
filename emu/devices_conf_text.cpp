/*
 * Turns the text of devices.conf into sections of raw values, then offers checks that convert
 * single values. SplitSections goes line by line: a header opens a section, and a key = value line
 * lands in the section opened last. The number, flag and hex conversions work on the entries it
 * stored, whose line numbers let a later message still point into the file. Each refusal goes
 * through ConfReader::Fail, and parsing stops at the first one.
 */
#include "emu/devices_conf_text.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "core/number_text.h"
#include "hid/report/printable_text.h"

namespace korvane::emu {

namespace {

constexpr size_t kMaxDescriptorBytes = 4096;

// Carriage returns count as blanks here, so a file with CRLF line ends reads the same as one with
// LF.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Whether the key is one of the section's, [bus] or [device].
bool Known(const std::string& key, bool bus) {
    // The section must match too: "index" is refused in [bus] although it is a key of [device].
    for (const ConfKeyEntry& entry : ConfKeys()) {
        if (key == entry.name && entry.bus == bus) return true;
    }
    return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text before a comment: '#' begins one at the start of the text or
// after a blank, so that a value may hold '#' as interface paths do.
std::string WithoutComment(const std::string& text) {
    // "a#b" is kept whole, while "a #b" gives "a " with its blank, which the callers trim.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && (i == 0 || IsBlank(text[i - 1]))) return text.substr(0, i);
    }
    return text;
}

// A value as written after "key =": in double quotes it is taken as it
// stands between them (blanks and " #" included), else up to a comment.
bool ReadValue(const std::string& text, int line, ConfReader& reader, std::string& value) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '"') {
        // A value that is missing or all comment becomes an empty string and is accepted here;
        // whether empty will do is left to the key's own check.
        value = Trim(WithoutComment(text));
        return true;
    }
    // The next quote closes the value, and there is no escape, so a quoted value cannot hold a
    // double quote.
    const auto close = trimmed.find('"', 1);
    if (close == std::string::npos) return reader.Fail(line, "the value's closing \" is missing");
    if (!Trim(WithoutComment(trimmed.substr(close + 1))).empty()) {
        return reader.Fail(line, "text after the value's closing \" (a comment begins with \" #\")");
    }
    // The inside is not trimmed: "a #b" in quotes followed by # note yields a #b.
    value = trimmed.substr(1, close - 1);
    return true;
}

}  // namespace

bool SplitSections(const std::string& text, ConfReader& reader, std::vector<ConfSection>& sections) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    int busLine = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string content = Trim(raw);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            const std::string header = Trim(WithoutComment(content));
            if (header != "[device]" && header != "[bus]") {
                return reader.Fail(line, "unknown section " + header + " (expected [device] or [bus])");
            }
            if (header == "[bus]") {
                // Lines count from 1, so 0 means that no [bus] has been seen yet.
                if (busLine != 0) {
                    return reader.Fail(line, "a second [bus]; the first is at line " + std::to_string(busLine));
                }
                busLine = line;
            }
            // Dropping the two brackets leaves "device" or "bus". Each [device] header starts a
            // section of its own, so a key may recur from one device to the next.
            sections.push_back({header.substr(1, header.size() - 2), line, {}});
            continue;
        }
        // The first '=' splits the line; later ones belong to the value.
        const auto eq = content.find('=');
        if (eq == std::string::npos) {
            return reader.Fail(line, "expected key = value, not \"" + Trim(WithoutComment(content)) + "\"");
        }
        if (sections.empty()) return reader.Fail(line, "key outside a [device] or [bus] section");
        ConfSection& section = sections.back();
        const std::string key = Trim(content.substr(0, eq));
        if (!Known(key, section.name == "bus")) {
            return reader.Fail(line, "unknown key \"" + key + "\" in [" + section.name + "]");
        }
        if (section.entries.count(key)) return reader.Fail(line, "key \"" + key + "\" given twice");
        std::string value;
        if (!ReadValue(content.substr(eq + 1), line, reader, value)) return false;
        section.entries[key] = {value, line};
    }
    return true;
}

// The pointer leads into this section's map, so it must not be used after the section or the entry
// is gone.
const ConfEntry* ConfSection::Find(ConfKey key) const {
    const auto it = entries.find(NameOf(key));
    return it == entries.end() ? nullptr : &it->second;
}

// Replaces whatever the error string held. The reader keeps references to that string and to the
// file name, so both must outlive it.
bool ConfReader::Fail(int line, const std::string& reason) {
    // The reason may quote the file's own text: its control characters
    // must not reach the user's terminal.
    m_error = m_fileName + ":" + std::to_string(line) + ": " + PrintableText(reason);
    return false;
}

// max must fit in uint32_t, since the cast would change a larger or negative one. On failure out
// keeps its value, so a default set beforehand survives.
bool ConfReader::Number(const ConfEntry& e, const std::string& key, long max, long& out) {
    const std::optional<uint32_t> number = ParseNumber(e.value, static_cast<uint32_t>(max));
    if (!number) {
        return Fail(e.line, key + " must be a number from 0 to " + std::to_string(max) +
                                " (0x for hexadecimal), not \"" + e.value + "\"");
    }
    out = static_cast<long>(*number);
    return true;
}

// The spellings are matched exactly, so "Yes" is refused, and out is then left alone.
bool ConfReader::Flag(const ConfEntry& e, const std::string& key, bool& out) {
    if (e.value == "yes" || e.value == "true" || e.value == "1") {
        out = true;
    } else if (e.value == "no" || e.value == "false" || e.value == "0") {
        out = false;
    } else {
        return Fail(e.line, key + " must be yes or no, not \"" + e.value + "\"");
    }
    return true;
}

// Appends to out, so it should come in empty: bytes already there would count towards the limit
// and hide an empty value. On failure the bytes read so far stay in it.
bool ConfReader::HexBytes(const ConfEntry& e, std::vector<uint8_t>& out) {
    std::istringstream in(e.value);
    std::string byte;
    while (in >> byte) {
        // "0x5" becomes "5", but a bare "0x" keeps its prefix and fails below, because parsing
        // stops at the 'x'.
        if (byte.size() > 2 && byte[0] == '0' && (byte[1] == 'x' || byte[1] == 'X')) byte = byte.substr(2);
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(byte.data(), byte.data() + byte.size(), value, 16);
        // Bytes must be separated by blanks: "05 0d" gives two, while "050d" is too long and is
        // refused.
        if (byte.empty() || byte.size() > 2 || ec != std::errc() || ptr != byte.data() + byte.size()) {
            return Fail(e.line, "descriptor holds \"" + byte + "\", which is not a hex byte");
        }
        out.push_back(static_cast<uint8_t>(value));
        if (out.size() > kMaxDescriptorBytes) {
            return Fail(e.line, "descriptor is longer than " + std::to_string(kMaxDescriptorBytes) + " bytes");
        }
    }
    if (out.empty()) return Fail(e.line, "descriptor is empty");
    return true;
}

}  // namespace korvane::emu
