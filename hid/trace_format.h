// The pieces of a HID trace (korvane --record) that both its writer and its
// reader need: the format's name and version, report bytes as hex, and the
// capability records as arrays of numbers in their fields' order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "hid/hid_bus.h"

namespace korvane {

inline constexpr const char* kTraceFormatName = "korvane-hid-trace";
inline constexpr int kTraceFormatVersion = 1;

// The error kind's name in a trace ("io", "gone", ...), and back.
const char* TraceErrorKindName(HidErrorKind kind);

// Bytes as two lower-case hex digits each, nothing between them.
std::string TraceHex(std::span<const uint8_t> bytes);
// Nothing unless text is such hex of at most maxBytes bytes.
std::optional<std::vector<uint8_t>> ParseTraceHex(std::string_view text, size_t maxBytes);

// The members "caps", "buttons", "values" and "links" of the object being
// written.
void WriteTraceCaps(JsonWriter& json, const HidCollectionCaps& caps);
// The same members read back from an event; false with the reason when one
// is missing, of the wrong type or out of its field's range.
bool ReadTraceCaps(const JsonValue& event, HidCollectionCaps& caps, std::string& reason);

}  // namespace korvane
