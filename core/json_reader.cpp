/*
 * Reads one JSON value from a text by recursive descent, into a tree that owns its strings. Value
 * picks a reader by the first character, and Container calls Value again for each member or item,
 * all of them moving one shared position forward. The first failure writes its reason and column
 * to the caller's error string, and each reader returns false at once, so that reason is the one
 * reported. It is stricter than JSON itself: numbers must be whole and fit 64 bits, and a member
 * name may not repeat within its object.
 */
#include "core/json_reader.h"

#include <charconv>

namespace korvane {

namespace {

// Made for one document: the position only starts at 0 on construction. It holds a view of the
// text and a reference to the error string, so both must outlive it. The position never passes the
// end of the text, which the substr calls rely on, as they throw beyond it.
class Parser {
public:
    Parser(std::string_view text, std::string& error) : m_text(text), m_error(error) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        SkipSpace();
        if (!Value(value, 0)) return std::nullopt;
        SkipSpace();
        if (m_pos != m_text.size()) {
            Fail("text after the value");
            return std::nullopt;
        }
        return value;
    }

private:
    // Returns false so that a reader can fail in one statement. The column is the current position
    // plus one, counted in bytes, so a character of several bytes before it counts more than once.
    bool Fail(const std::string& reason) {
        m_error = reason + " at column " + std::to_string(m_pos + 1);
        return false;
    }

    void SkipSpace() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    // Near the end substr gives a shorter piece, which simply does not match. What follows the
    // word is left to the caller: in "truex" the word is accepted and Document then refuses the x.
    bool Literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return Fail("unknown word");
        m_pos += word.size();
        return true;
    }

    // Expects spaces already skipped and a newly made value: false and null set no content of
    // their own. On failure the value may be half filled; Document then drops the whole tree.
    bool Value(JsonValue& value, int depth) {
        if (m_pos >= m_text.size()) return Fail("the value is missing");
        const char c = m_text[m_pos];
        switch (c) {
            case '{': value.type = JsonValue::Type::Object; return Container(value, depth, '}');
            case '[': value.type = JsonValue::Type::Array; return Container(value, depth, ']');
            case '"': value.type = JsonValue::Type::String; return String(value.text);
            case 't':
                value.type = JsonValue::Type::Bool;
                value.boolean = true;
                return Literal("true");
            case 'f': value.type = JsonValue::Type::Bool; return Literal("false");
            case 'n': return Literal("null");
            // Whatever starts no other value lands here too, so "[1,]" fails in Number with "a
            // value expected".
            default: value.type = JsonValue::Type::Number; return Number(value.number);
        }
    }

    bool Container(JsonValue& value, int depth, char close) {
        // The outermost container has depth 0, so kMaxJsonDepth levels are accepted and one more
        // is refused. This bounds the recursion, and with it the stack a hostile or broken text
        // can use.
        if (depth >= kMaxJsonDepth) return Fail("nested deeper than " + std::to_string(kMaxJsonDepth));
        ++m_pos;
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == close) {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (close == '}') {
                std::string name;
                if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("a member name in quotes expected");
                if (!String(name)) return false;
                // Which of two would count is a guess a reader must not make.
                if (value.Find(name)) return Fail("a member named twice");
                SkipSpace();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':') return Fail("':' expected");
                ++m_pos;
                SkipSpace();
                value.members.push_back({std::move(name), JsonValue{}});
                // The reference to the last member stays valid during the call, since nested
                // values grow only their own lists.
                if (!Value(value.members.back().value, depth + 1)) return false;
            } else {
                value.items.emplace_back();
                if (!Value(value.items.back(), depth + 1)) return false;
            }
            SkipSpace();
            if (m_pos >= m_text.size()) return Fail(std::string("'") + close + "' expected");
            if (m_text[m_pos] == close) {
                ++m_pos;
                return true;
            }
            // After a comma the loop expects another member or item, so a trailing comma is
            // refused.
            if (m_text[m_pos] != ',') return Fail(std::string("',' or '") + close + "' expected");
            ++m_pos;
            SkipSpace();
        }
    }

    bool Number(int64_t& number) {
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
        const size_t digits = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') ++m_pos;
        // This must come before the leading zero check, which reads the first digit. A lone minus
        // sign ends here.
        if (m_pos == digits) return Fail("a value expected");
        // "0" and "-0" pass; "01" and "-01" do not.
        if (m_text[digits] == '0' && m_pos - digits > 1) return Fail("a number with a leading zero");
        if (m_pos < m_text.size() && (m_text[m_pos] == '.' || m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            return Fail("a number that is not a whole number");
        }
        auto [ptr, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, number);
        // from_chars reports a value outside int64_t: 9223372036854775807 is read, one more is
        // refused.
        if (ec != std::errc() || ptr != m_text.data() + m_pos) return Fail("a number too large");
        return true;
    }

    bool Hex4(uint32_t& code) {
        // Checked once for all four digits, so the loop can read without looking for the end.
        if (m_pos + 4 > m_text.size()) return Fail("a \\u escape cut short");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return Fail("a \\u escape with a character that is not hex");
            }
        }
        return true;
    }

    // Expects a code point that is no surrogate and at most U+10FFFF, as Escape ensures. The lead
    // byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9, U+20AC
    // becomes E2 82 AC.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Escape(std::string& out) {
        if (m_pos >= m_text.size()) return Fail("a string cut short");
        const char c = m_text[m_pos++];
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return Fail("an unknown escape");
        }
        uint32_t code = 0;
        if (!Hex4(code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (m_text.substr(m_pos, 2) != "\\u") return Fail("a lone surrogate");
            m_pos += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("a lone surrogate");
        }
        AppendUtf8(out, code);
        return true;
    }

    // The rest of a character whose first byte, `lead`, was read: well-formed
    // UTF-8 only (no overlong form, no surrogate, nothing past U+10FFFF).
    bool Utf8Sequence(unsigned char lead, std::string& out) {
        const size_t start = m_pos - 1;
        int more = 0;
        uint32_t code = 0;
        // C0 and C1 could only begin overlong forms, 80 to BF only continue a character, and F5
        // upwards would pass U+10FFFF, so none of them may lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, code = lead & 0x07;
        } else {
            m_pos = start;
            return Fail("text that is not UTF-8");
        }
        for (int i = 0; i < more; ++i) {
            if (m_pos >= m_text.size() || (static_cast<unsigned char>(m_text[m_pos]) & 0xC0) != 0x80) {
                // Back to the lead byte, so that the column names where the bad character starts.
                m_pos = start;
                return Fail("text that is not UTF-8");
            }
            code = code << 6 | (static_cast<unsigned char>(m_text[m_pos++]) & 0x3F);
        }
        // The smallest code that needs each number of continuation bytes. E0 81 81 decodes to
        // 0x41, below 0x800, and is refused as overlong.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            m_pos = start;
            return Fail("text that is not UTF-8");
        }
        out.append(m_text.substr(start, m_pos - start));
        return true;
    }

    // The caller has seen the opening quote at the current position. The decoded text is appended
    // to `out`, which should therefore start empty.
    bool String(std::string& out) {
        ++m_pos;  // the opening quote
        for (;;) {
            if (m_pos >= m_text.size()) return Fail("a string without its closing quote");
            // Unsigned, since where char is signed the bytes from 0x80 up would be negative and be
            // taken for control characters.
            const auto c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"') return true;
            if (c == '\\') {
                if (!Escape(out)) return false;
            } else if (c < 0x20) {
                return Fail("a control character in a string");
            } else if (c >= 0x80) {
                if (!Utf8Sequence(c, out)) return false;
            } else {
                out += static_cast<char>(c);
            }
        }
    }

    std::string_view m_text;
    std::string& m_error;
    size_t m_pos = 0;
};

}  // namespace

// Gives null when no member has the name. The pointer leads into `members`, so it holds only while
// that list is unchanged.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Worded to stand in the middle of a sentence. Object leaves the switch for the last return, so
// there is a result on every path.
const char* JsonTypeName(JsonValue::Type type) {
    switch (type) {
        case JsonValue::Type::Null: return "null";
        case JsonValue::Type::Bool: return "true or false";
        case JsonValue::Type::Number: return "a number";
        case JsonValue::Type::String: return "a string";
        case JsonValue::Type::Array: return "an array";
        case JsonValue::Type::Object: break;
    }
    return "an object";
}

// `error` is written only on failure; after a success it still holds whatever the caller had in
// it.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) { return Parser(text, error).Document(); }

}  // namespace korvane
