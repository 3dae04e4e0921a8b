/*
 * Writes JSON to a stream as the calls come in, without building a tree. A stack of open brackets
 * supplies commas and indentation: values and keys alike pass through BeginValue, which looks at
 * the innermost level to decide what goes before them. A key sets a flag that lets its value
 * follow directly. Strings and keys go out through JsonQuoted, which replaces bad UTF-8 and
 * escapes control characters. Callers must pair each opening with its close and give each key one
 * value.
 */
#include "core/json_writer.h"

#include <cstdio>
#include <string>

namespace korvane {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate,
// past U+10FFFF, cut short).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed for some leads
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Has to come before the continuation bytes are read: a lead of E2 as the text's last byte
    // asks for three, and byte(i + 1) would lie past the end.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

std::string Escaped(unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    return text;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            quoted += kReplacement;
            // Steps over one byte only, so that a good character right after it is kept. E2 82 at
            // the end of the text gives two replacements, one for the cut-short lead and one for
            // the stray 82.
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // After a lead of C2 the second byte equals the code point: C2 85 is U+0085.
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C1 controls: valid JSON as they stand, but a terminal may act on them.
            quoted += Escaped(static_cast<unsigned char>(text[i + 1]));
        } else if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            quoted += Escaped(c);
        } else {
            quoted.append(text.substr(i, length));
        }
        i += length;
    }
    return quoted + "\"";
}

JsonWriter::~JsonWriter() {
    if (m_written) m_out << '\n' << std::flush;
}

void JsonWriter::NewLine() {
    if (m_layout == Layout::Indented) m_out << '\n' << std::string(2 * m_levels.size(), ' ');
}

void JsonWriter::BeginValue() {
    m_written = true;
    // The key has already written the comma and line break for the pair.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) return;
    Level& level = m_levels.back();
    if (!level.empty) m_out << ',';
    level.empty = false;
    NewLine();
}

void JsonWriter::Key(std::string_view name) {
    BeginValue();
    m_out << JsonQuoted(name) << (m_layout == Layout::Indented ? ": " : ":");
    m_afterKey = true;
}

void JsonWriter::BeginObject() {
    BeginValue();
    m_out << '{';
    // Pushed after BeginValue, which must settle the comma in the enclosing level, not in this new
    // one.
    m_levels.push_back({true});
}

void JsonWriter::BeginArray() {
    BeginValue();
    m_out << '[';
    m_levels.push_back({false});
}

// Needs an open level. Popping before NewLine puts the bracket at the indentation of the line that
// opened it; an empty level skips the break and gives {} or [].
void JsonWriter::Close(char bracket) {
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) NewLine();
    m_out << bracket;
}

void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::String(std::string_view text) {
    BeginValue();
    m_out << JsonQuoted(text);
}

void JsonWriter::Number(int64_t value) {
    BeginValue();
    m_out << value;
}

void JsonWriter::Bool(bool value) {
    BeginValue();
    m_out << (value ? "true" : "false");
}

void JsonWriter::Null() {
    BeginValue();
    m_out << "null";
}

}  // namespace korvane
