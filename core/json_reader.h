// Reading one JSON text (RFC 8259) that someone else wrote: bounded in
// nesting, numbers only as whole numbers, strings as UTF-8. Whatever the
// bytes, it returns a value or a reason, never hangs or overflows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // of an object, in order

    // The member of an object with this name, or nothing.
    const JsonValue* Find(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// The JSON kind's name as messages say it ("a number", "an object").
const char* JsonTypeName(JsonValue::Type type);

inline constexpr int kMaxJsonDepth = 16;

// The value the text holds, alone but for white space; nothing with the
// reason in error. Numbers with a fraction or an exponent, or past 64 bits,
// are refused: every number korvane writes is a whole one.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

}  // namespace korvane
