// A small streaming writer of JSON text (RFC 8259), indented for people to
// read, or on one line where each line is a record of its own. Strings come from devices and files: whatever their
// bytes, the output is valid UTF-8 with every control character escaped.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class JsonWriter {
public:
    enum class Layout { Indented, OneLine };
    explicit JsonWriter(std::ostream& out, Layout layout = Layout::Indented) : m_out(out), m_layout(layout) {}
    // Ends the document's last line.
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // Names the next value of the object being written.
    void Key(std::string_view name);

    void String(std::string_view text);
    void Number(int64_t value);
    void Bool(bool value);
    void Null();

private:
    struct Level {
        bool object;
        bool empty = true;
    };
    void BeginValue();
    void Close(char bracket);
    void NewLine();

    std::ostream& m_out;
    Layout m_layout;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
    bool m_written = false;
};

// text as a JSON string, quotes included: invalid UTF-8 sequences become
// U+FFFD, control characters (C0, DEL, C1) are escaped.
std::string JsonQuoted(std::string_view text);

}  // namespace korvane
