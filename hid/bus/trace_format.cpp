/*
 * Converts collection capabilities and byte strings to and from their form in the trace. A
 * capability record is a plain array of numbers without names, and the Fields overloads fix the
 * order for both WriteRecord and ReadRecord, so the two directions cannot drift apart. Reordering,
 * adding or removing a field there changes the format and makes existing traces unreadable or
 * misread. Reading checks types, counts and ranges, and reports the first mismatch through a
 * reason text.
 */
#include "hid/bus/trace_format.h"

#include <limits>
#include <type_traits>

namespace korvane {

namespace {

// Adds the eight span numbers at the end of a button or value record, which makes 20 and 28
// numbers in all.
template <class F>
void SpanFields(HidCapsSpan& s, F&& f) {
    f(s.UsageMin), f(s.UsageMax), f(s.StringMin), f(s.StringMax);
    f(s.DesignatorMin), f(s.DesignatorMax), f(s.DataIndexMin), f(s.DataIndexMax);
}

template <class F>
void Fields(HIDP_CAPS& c, F&& f) {
    f(c.Usage), f(c.UsagePage), f(c.InputReportByteLength), f(c.OutputReportByteLength);
    f(c.FeatureReportByteLength), f(c.NumberLinkCollectionNodes), f(c.NumberInputButtonCaps);
    f(c.NumberInputValueCaps), f(c.NumberInputDataIndices), f(c.NumberOutputButtonCaps);
    f(c.NumberOutputValueCaps), f(c.NumberOutputDataIndices), f(c.NumberFeatureButtonCaps);
    f(c.NumberFeatureValueCaps), f(c.NumberFeatureDataIndices);
}

template <class F>
void Fields(HIDP_BUTTON_CAPS& c, F&& f) {
    f(c.UsagePage), f(c.ReportID), f(c.IsAlias), f(c.BitField), f(c.LinkCollection), f(c.LinkUsage);
    f(c.LinkUsagePage), f(c.IsRange), f(c.IsStringRange), f(c.IsDesignatorRange), f(c.IsAbsolute);
    f(c.ReportCount);
    SpanFields(c.Span, f);
}

template <class F>
void Fields(HIDP_VALUE_CAPS& c, F&& f) {
    f(c.UsagePage), f(c.ReportID), f(c.IsAlias), f(c.BitField), f(c.LinkCollection), f(c.LinkUsage);
    f(c.LinkUsagePage), f(c.IsRange), f(c.IsStringRange), f(c.IsDesignatorRange), f(c.IsAbsolute);
    f(c.HasNull), f(c.BitSize), f(c.ReportCount), f(c.UnitsExp), f(c.Units), f(c.LogicalMin);
    f(c.LogicalMax), f(c.PhysicalMin), f(c.PhysicalMax);
    SpanFields(c.Span, f);
}

template <class F>
void Fields(HIDP_LINK_COLLECTION_NODE& c, F&& f) {
    f(c.LinkUsage), f(c.LinkUsagePage), f(c.Parent), f(c.NumberOfChildren), f(c.NextSibling);
    f(c.FirstChild), f(c.CollectionType), f(c.IsAlias);
}

// Takes the record by value because Fields visits through non-const references. Every field type,
// up to uint32_t, fits in int64_t without loss.
template <class Record>
void WriteRecord(JsonWriter& json, Record record) {
    json.BeginArray();
    Fields(record, [&json](auto field) { json.Number(static_cast<int64_t>(field)); });
    json.EndArray();
}

template <class Record>
void WriteRecords(JsonWriter& json, const std::vector<Record>& records) {
    json.BeginArray();
    for (const Record& record : records) WriteRecord(json, record);
    json.EndArray();
}

// Fills the record field by field in Fields order. On failure the fields before the bad one are
// already overwritten, so the record is usable only when this returns true.
template <class Record>
bool ReadRecord(const JsonValue& value, Record& record, std::string& reason) {
    if (value.type != JsonValue::Type::Array) {
        reason = "a record is " + std::string(JsonTypeName(value.type)) + ", not an array of numbers";
        return false;
    }
    size_t next = 0;
    bool ok = true;
    Fields(record, [&](auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        // The visit cannot be broken off from inside, so after a failure the remaining fields are
        // skipped here and the first reason is kept.
        if (!ok) return;
        if (next >= value.items.size() || value.items[next].type != JsonValue::Type::Number) {
            ok = false;
            reason = "a record's field " + std::to_string(next + 1) + " is missing or not a number";
            return;
        }
        // The position advances before the range check, so next is already the one-based field
        // number in the message below. A ReportID of 300 in a button record exceeds 255 and is
        // reported as field 2.
        const int64_t number = value.items[next++].number;
        if (number < static_cast<int64_t>(std::numeric_limits<Field>::min()) ||
            number > static_cast<int64_t>(std::numeric_limits<Field>::max())) {
            ok = false;
            reason = "a record's field " + std::to_string(next) + " is out of range";
            return;
        }
        field = static_cast<Field>(number);
    });
    // Too few numbers were caught during the visit; this catches too many. A link record with 9
    // numbers is refused with "9 fields, not 8".
    if (ok && next != value.items.size()) {
        reason = "a record has " + std::to_string(value.items.size()) + " fields, not " + std::to_string(next);
        return false;
    }
    return ok;
}

template <class Record>
bool ReadRecords(const JsonValue* value, std::vector<Record>& records, std::string& reason) {
    if (!value || value->type != JsonValue::Type::Array) {
        reason = "a list of records is missing";
        return false;
    }
    // An empty array is valid and gives an empty list.
    records.resize(value->items.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (!ReadRecord(value->items[i], records[i], reason)) return false;
    }
    return true;
}

// "buttons" and "values": one list per report type.
bool ReadByType(const JsonValue* value, const char* name, std::string& reason) {
    // The exact count lets ReadTraceCaps index the lists by report type without further checks.
    if (value && value->type == JsonValue::Type::Array && value->items.size() == kHidReportTypeCount) return true;
    reason = std::string("\"") + name + "\" must be an array of " + std::to_string(kHidReportTypeCount) + " lists";
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* TraceErrorKindName(HidErrorKind kind) {
    switch (kind) {
        case HidErrorKind::None: return "none";
        case HidErrorKind::NotFound: return "not-found";
        case HidErrorKind::Permission: return "permission";
        case HidErrorKind::Gone: return "gone";
        case HidErrorKind::Short: return "short";
        case HidErrorKind::Unanswered: return "unanswered";
        case HidErrorKind::Io: break;
    }
    // Reached for Io and for a value outside the enumerators, so the result is never null.
    return "io";
}

std::string TraceHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Accepts upper-case digits as well, though TraceHex writes lower case. Empty text gives an empty
// vector, not nullopt.
std::optional<std::vector<uint8_t>> ParseTraceHex(std::string_view text, size_t maxBytes) {
    // The limit is checked before memory is reserved, so overlong text is refused without
    // allocating for it.
    if (text.size() % 2 != 0 || text.size() / 2 > maxBytes) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Shifting binds tighter than the or: "a7" gives 10 << 4 | 7, which is 167.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Writes members into an object the caller has already opened and will close.
void WriteTraceCaps(JsonWriter& json, const HidCollectionCaps& caps) {
    json.Key(trace_member::kCaps);
    WriteRecord(json, caps.Caps);
    json.Key(trace_member::kButtons);
    json.BeginArray();
    // Lists go out in HidReportType order. One without records is still written as an empty array,
    // so the three positions keep their meaning.
    for (const auto& list : caps.ButtonCaps) WriteRecords(json, list);
    json.EndArray();
    json.Key(trace_member::kValues);
    json.BeginArray();
    for (const auto& list : caps.ValueCaps) WriteRecords(json, list);
    json.EndArray();
    json.Key(trace_member::kLinks);
    WriteRecords(json, caps.LinkCollections);
}

// Reads what WriteTraceCaps wrote. The caller's caps may be partly filled when this returns false.
bool ReadTraceCaps(const JsonValue& event, HidCollectionCaps& caps, std::string& reason) {
    const JsonValue* top = event.Find(trace_member::kCaps);
    if (!top) {
        reason = "\"caps\" is missing";
        return false;
    }
    if (!ReadRecord(*top, caps.Caps, reason)) return false;
    const JsonValue* buttons = event.Find(trace_member::kButtons);
    const JsonValue* values = event.Find(trace_member::kValues);
    // Also rules out null pointers from Find, which the loop below dereferences.
    if (!ReadByType(buttons, trace_member::kButtons, reason) || !ReadByType(values, trace_member::kValues, reason))
        return false;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        if (!ReadRecords(&buttons->items[static_cast<size_t>(t)], caps.ButtonCaps[t], reason) ||
            !ReadRecords(&values->items[static_cast<size_t>(t)], caps.ValueCaps[t], reason)) {
            return false;
        }
    }
    return ReadRecords(event.Find(trace_member::kLinks), caps.LinkCollections, reason);
}

}  // namespace korvane
