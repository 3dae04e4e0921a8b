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
#include "hid/bus/hid_bus.h"

namespace korvane {

// The trace's ops (what a line records) and members, each spelled once
// for the writer and the reader; the README's tables are held to them.
namespace trace_op {
inline constexpr const char* kEnumerate = "enumerate";
inline constexpr const char* kOpen = "open";
inline constexpr const char* kClose = "close";
inline constexpr const char* kCaps = "caps";
inline constexpr const char* kAttributes = "attributes";
inline constexpr const char* kManufacturer = "manufacturer";
inline constexpr const char* kProduct = "product";
inline constexpr const char* kSet = "set";
inline constexpr const char* kGet = "get";
inline constexpr const char* kEnd = "end";
inline constexpr const char* kAll[] = {kEnumerate,    kOpen,    kClose, kCaps, kAttributes,
                                       kManufacturer, kProduct, kSet,   kGet,  kEnd};
}  // namespace trace_op
namespace trace_member {
inline constexpr const char* kOp = "op";
inline constexpr const char* kFormat = "format";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kKorvane = "korvane";
inline constexpr const char* kPlatform = "platform";
inline constexpr const char* kOk = "ok";
inline constexpr const char* kError = "error";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kLimit = "limit";
inline constexpr const char* kInterfaces = "interfaces";
inline constexpr const char* kIndex = "index";
inline constexpr const char* kPath = "path";
inline constexpr const char* kHandle = "handle";
inline constexpr const char* kDescriptor = "descriptor";
inline constexpr const char* kCaps = "caps";
inline constexpr const char* kButtons = "buttons";
inline constexpr const char* kValues = "values";
inline constexpr const char* kLinks = "links";
inline constexpr const char* kVendor = "vendor";
inline constexpr const char* kProduct = "product";
inline constexpr const char* kText = "text";
inline constexpr const char* kN = "n";
inline constexpr const char* kWaitMs = "wait_ms";
inline constexpr const char* kReport = "report";
inline constexpr const char* kId = "id";
inline constexpr const char* kLength = "length";
inline constexpr const char* kRequests = "requests";
inline constexpr const char* kAll[] = {kOp,   kFormat,  kVersion,    kKorvane, kPlatform, kOk,      kError,
                                       kKind, kLimit,   kInterfaces, kIndex,   kPath,     kHandle,  kDescriptor,
                                       kCaps, kButtons, kValues,     kLinks,   kVendor,   kProduct, kText,
                                       kN,    kWaitMs,  kReport,     kId,      kLength,   kRequests};
}  // namespace trace_member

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
