/*
 * Reads a recorded HID trace, one JSON object per line, into a HidTrace. The first line is the
 * header; each later one is an event whose "op" picks the parser method that checks and stores it.
 * Events name handles, so the parser follows opens and closes to find the interface path behind
 * each: opens, capabilities, attributes and strings are gathered per path, while feature requests
 * stay in one list in recorded order. The first bad line ends the reading, and its reason, kept by
 * Event, becomes the message with file and line.
 */
#include "emu/hid_trace.h"

#include <algorithm>
#include <limits>

#include "core/json_reader.h"
#include "hid/bus/trace_format.h"
#include "hid/report/printable_text.h"
#include "platform/bounded_read.h"

namespace korvane::emu {

namespace {

// Text compares these with the string's size in bytes; a text of exactly this size still passes.
constexpr size_t kMaxTracePathLength = 4096;
constexpr size_t kMaxTraceTextLength = 4096;

// One line's event, with the checks every member needs.
class Event {
public:
    // Only a reference is kept, so the JSON value must outlive the event.
    explicit Event(const JsonValue& value) : m_value(value) {}

    // The first reason stays, so a general complaint further up cannot replace the exact one from
    // below. It returns false so that a check can fail and return in one statement.
    bool Fail(const std::string& reason) {
        if (m_reason.empty()) m_reason = reason;
        return false;
    }
    const std::string& Reason() const { return m_reason; }

    // Nothing is returned both for a missing member and for one of the wrong type; the reason
    // tells which. Members that no check asks for are ignored.
    const JsonValue* Member(const char* name, JsonValue::Type type) {
        const JsonValue* member = m_value.Find(name);
        if (!member) {
            Fail(std::string("\"") + name + "\" is missing");
            return nullptr;
        }
        if (member->type != type) {
            Fail(std::string("\"") + name + "\" must be " + JsonTypeName(type) + ", not " + JsonTypeName(member->type));
            return nullptr;
        }
        return member;
    }

    // Both ends are allowed. On failure `out` keeps its old value.
    bool Number(const char* name, int64_t min, int64_t max, int64_t& out) {
        const JsonValue* member = Member(name, JsonValue::Type::Number);
        if (!member) return false;
        if (member->number < min || member->number > max) {
            return Fail(std::string("\"") + name + "\" must be from " + std::to_string(min) + " to " +
                        std::to_string(max));
        }
        out = member->number;
        return true;
    }

    // The range comes from the type of `out`, so the cast cannot lose bits: for a uint8_t 255
    // passes, and 256 is refused instead of turning into 0.
    template <class T>
    bool Unsigned(const char* name, T& out) {
        int64_t number = 0;
        // Number works in int64_t, so a 64-bit type is held to that type's largest value.
        constexpr uint64_t kMax =
            std::min<uint64_t>(std::numeric_limits<T>::max(), std::numeric_limits<int64_t>::max());
        if (!Number(name, 0, static_cast<int64_t>(kMax), number)) return false;
        out = static_cast<T>(number);
        return true;
    }

    bool Text(const char* name, size_t maxLength, std::string& out) {
        const JsonValue* member = Member(name, JsonValue::Type::String);
        if (!member) return false;
        if (member->text.size() > maxLength) {
            return Fail(std::string("\"") + name + "\" is longer than " + std::to_string(maxLength) + " characters");
        }
        out = member->text;
        return true;
    }

    bool Hex(const char* name, std::vector<uint8_t>& out) {
        std::string text;
        // A byte takes two digits, so a text more than twice the byte limit is refused before it
        // is decoded.
        if (!Text(name, 2 * kMaxTraceReportBytes, text)) return false;
        std::optional<std::vector<uint8_t>> bytes = ParseTraceHex(text, kMaxTraceReportBytes);
        if (!bytes) return Fail(std::string("\"") + name + "\" must be bytes as pairs of hex digits");
        out = std::move(*bytes);
        return true;
    }

    // The result says whether the flag was there and was a bool, not what it holds; that is in
    // `out`.
    bool Flag(const char* name, bool& out) {
        const JsonValue* member = Member(name, JsonValue::Type::Bool);
        if (member) out = member->boolean;
        return member != nullptr;
    }

    // trace_member::kOk, and the error code when it is false.
    template <class T>
    bool Outcome(TraceAnswer<T>& answer) {
        // True means the event is well formed, even when the recorded call failed; answer.ok tells
        // how the call went. An error code is required only for a failed call.
        if (!Flag(trace_member::kOk, answer.ok)) return false;
        return answer.ok || Unsigned(trace_member::kError, answer.error);
    }

    const JsonValue& Value() const { return m_value; }

private:
    const JsonValue& m_value;
    std::string m_reason;
};

// Carries what one line means for the next: the open handles, the wait not yet given to a request,
// and whether "end" was seen. Lines must therefore be fed in file order, the header first. After a
// failure the trace may be half filled, and ParseHidTrace drops it.
class TraceParser {
public:
    explicit TraceParser(HidTrace& trace) : m_trace(trace) {}

    bool Header(Event& e) {
        std::string format;
        int64_t version = 0;
        // The small limit also keeps the message below short, as it quotes this text.
        if (!e.Text(trace_member::kFormat, 64, format)) return false;
        // Compared before the version, so that some other JSON file is called just that and not a
        // trace of the wrong version.
        if (format != kTraceFormatName) return e.Fail("not a korvane HID trace (format \"" + format + "\")");
        if (!e.Number(trace_member::kVersion, 0, std::numeric_limits<int32_t>::max(), version)) return false;
        if (version != kTraceFormatVersion) {
            return e.Fail("format version " + std::to_string(version) + "; this korvane reads version " +
                          std::to_string(kTraceFormatVersion));
        }
        return e.Text(trace_member::kPlatform, 64, m_trace.platform);
    }

    bool Line(Event& e, int line) {
        // Blank lines may still follow "end", as ParseHidTrace skips them before they get here.
        if (m_ended) return e.Fail("an event after the closing \"end\"");
        std::string op;
        if (!e.Text(trace_member::kOp, 32, op)) return false;
        if (op == trace_op::kEnumerate) return Enumerate(e);
        if (op == trace_op::kOpen) return Open(e);
        if (op == trace_op::kClose) return Close(e);
        if (op == trace_op::kCaps) return Caps(e);
        if (op == trace_op::kAttributes) return Attributes(e);
        if (op == trace_op::kManufacturer || op == trace_op::kProduct) return String(e, op == trace_op::kManufacturer);
        if (op == trace_op::kSet || op == trace_op::kGet) return Request(e, op == trace_op::kSet, line);
        if (op == trace_op::kEnd) return End(e);
        return e.Fail("unknown op \"" + op + "\"");
    }

private:
    bool Enumerate(Event& e) {
        TraceEnumeration enumeration;
        // Only the outcome and error code are used; an enumeration's results go into its own
        // fields.
        TraceAnswer<bool> outcome;
        if (!e.Outcome(outcome)) return false;
        enumeration.ok = outcome.ok;
        enumeration.error = outcome.error;
        // A failed enumeration is kept as well, with its error and no interfaces.
        if (enumeration.ok) {
            int64_t limit = 0;
            if (!e.Number(trace_member::kLimit, 0, kMaxTraceIndexLimit, limit)) return false;
            enumeration.limit = static_cast<int>(limit);
            const JsonValue* list = e.Member(trace_member::kInterfaces, JsonValue::Type::Array);
            if (!list) return false;
            for (const JsonValue& item : list->items) {
                if (item.type != JsonValue::Type::Object) return e.Fail("an interface must be an object");
                // The item gets an event of its own, so its reason has to be carried over to the
                // line's event, which is the one reported.
                Event entry(item);
                int64_t index = 0;
                std::string path;
                // The limit is one past the highest index: with 4, indexes 0 to 3 pass. With 0 the
                // range is empty, and any listed interface is refused.
                if (!entry.Number(trace_member::kIndex, 0, limit - 1, index) ||
                    !entry.Text(trace_member::kPath, kMaxTracePathLength, path)) {
                    return e.Fail("interface: " + entry.Reason());
                }
                if (path.empty()) return e.Fail("interface " + std::to_string(index) + " has an empty path");
                // emplace does not overwrite, so a repeated index shows up here and the first path
                // is not lost.
                if (!enumeration.paths.emplace(static_cast<int>(index), path).second) {
                    return e.Fail("interface index " + std::to_string(index) + " given twice");
                }
            }
        }
        m_trace.enumerations.push_back(std::move(enumeration));
        return true;
    }

    // Recorded handles serve only as keys into m_open, so negative ones are fine.
    bool Handle(Event& e, int64_t& handle) {
        return e.Number(trace_member::kHandle, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                        handle);
    }

    // The interface an event's handle was opened on; nothing for a handle
    // not open then.
    TracedInterface* Opened(Event& e, std::string* path = nullptr) {
        // Nothing comes back in two cases: the handle member is bad, which leaves a reason in the
        // event, or the handle is not open, which leaves none. Callers must look at the reason to
        // tell a broken trace from an event to pass over.
        int64_t handle = 0;
        if (!Handle(e, handle)) return nullptr;
        auto it = m_open.find(handle);
        if (it == m_open.end()) return nullptr;
        if (path) *path = it->second;
        return &m_trace.interfaces[it->second];
    }

    bool Open(Event& e) {
        std::string path;
        TraceAnswer<bool> answer;
        if (!e.Text(trace_member::kPath, kMaxTracePathLength, path) || !e.Outcome(answer)) return false;
        if (answer.ok) {
            int64_t handle = 0;
            if (!Handle(e, handle)) return false;
            // A handle number may come up again for another interface; the latest open decides
            // which path it means.
            m_open[handle] = path;
        }
        // Failed opens are recorded too. This also creates the interface's entry, so that Opened
        // finds one for any handle in m_open.
        m_trace.interfaces[path].opens.push_back(answer);
        return true;
    }

    bool Close(Event& e) {
        int64_t handle = 0;
        if (!Handle(e, handle)) return false;
        // A close of a handle that is not open is accepted and changes nothing.
        m_open.erase(handle);
        return true;
    }

    bool Caps(Event& e) {
        TraceAnswer<HidCollectionCaps> answer;
        if (!e.Outcome(answer)) return false;
        std::vector<uint8_t> descriptor;
        if (answer.ok) {
            std::string reason;
            if (!ReadTraceCaps(e.Value(), answer.value, reason)) return e.Fail(reason);
            // The descriptor may be left out, but one that is given must be valid.
            if (e.Value().Find(trace_member::kDescriptor) && !e.Hex(trace_member::kDescriptor, descriptor))
                return false;
        }
        TracedInterface* traced = Opened(e);
        if (!e.Reason().empty()) return false;
        // An event on a handle that is not open has been checked in full by now; it is dropped
        // without failing the trace.
        if (!traced) return true;
        traced->caps.push_back(std::move(answer));
        // The first descriptor that is not empty stays; later ones for the same interface are
        // ignored.
        if (traced->descriptor.empty()) traced->descriptor = std::move(descriptor);
        return true;
    }

    bool Attributes(Event& e) {
        TraceAnswer<HIDD_ATTRIBUTES> answer;
        if (!e.Outcome(answer)) return false;
        // The three numbers are required only when the call succeeded, each within the range of
        // the field it fills.
        if (answer.ok && (!e.Unsigned(trace_member::kVendor, answer.value.VendorID) ||
                          !e.Unsigned(trace_member::kProduct, answer.value.ProductID) ||
                          !e.Unsigned(trace_member::kVersion, answer.value.VersionNumber))) {
            return false;
        }
        TracedInterface* traced = Opened(e);
        if (!e.Reason().empty()) return false;
        if (traced) traced->attributes.push_back(answer);
        return true;
    }

    bool String(Event& e, bool manufacturer) {
        TraceAnswer<std::string> answer;
        if (!e.Outcome(answer)) return false;
        if (answer.ok && !e.Text(trace_member::kText, kMaxTraceTextLength, answer.value)) return false;
        TracedInterface* traced = Opened(e);
        if (!e.Reason().empty()) return false;
        if (traced) (manufacturer ? traced->manufacturer : traced->product).push_back(std::move(answer));
        return true;
    }

    bool Request(Event& e, bool set, int line) {
        TraceRequest request;
        request.line = line;
        request.set = set;
        uint32_t wait = 0;
        if (!e.Unsigned(trace_member::kN, request.n) || !e.Unsigned(trace_member::kWaitMs, wait) ||
            !e.Outcome(request.answer))
            return false;
        if (set) {
            if (!e.Hex(trace_member::kReport, request.sent)) return false;
            // A get has the matching rule below, a length of at least 1: no request in the trace
            // is empty.
            if (request.sent.empty()) return e.Fail("\"report\" is empty");
        } else {
            if (!e.Unsigned(trace_member::kId, request.id) || !e.Unsigned(trace_member::kLength, request.length))
                return false;
            if (request.length == 0 || request.length > kMaxTraceReportBytes) {
                return e.Fail("\"length\" must be from 1 to " + std::to_string(kMaxTraceReportBytes));
            }
            if (request.answer.ok) {
                if (!e.Hex(trace_member::kReport, request.answer.value)) return false;
                // A successful get holds exactly the bytes asked for: with "length" 8, a report of
                // 7 or 9 bytes is refused.
                if (request.answer.value.size() != request.length) {
                    return e.Fail("\"report\" holds " + std::to_string(request.answer.value.size()) +
                                  " bytes, not the " + std::to_string(request.length) + " asked for");
                }
            }
        }
        // Waits add up to the next request that reaches a device.
        m_pendingWait += wait;
        // A request on a handle that is not open is dropped, but its wait stays in the sum. If it
        // waited 20 ms and the next one that counts waited 30, that one gets 50.
        if (!Opened(e, &request.path)) return e.Reason().empty();
        // The sum is kept in 64 bits and checked before it is narrowed; 32 bits of milliseconds
        // hold a little over 49 days.
        if (m_pendingWait > std::numeric_limits<uint32_t>::max()) return e.Fail("the waits add up past 49 days");
        request.waitMs = static_cast<uint32_t>(m_pendingWait);
        m_pendingWait = 0;
        m_trace.requests.push_back(std::move(request));
        return true;
    }

    bool End(Event& e) {
        uint32_t wait = 0;
        if (!e.Unsigned(trace_member::kWaitMs, wait)) return false;
        // Takes in what dropped requests left behind, so endWaitMs is the whole wait since the
        // last request that was kept.
        m_pendingWait += wait;
        if (m_pendingWait > std::numeric_limits<uint32_t>::max()) return e.Fail("the waits add up past 49 days");
        m_trace.endWaitMs = static_cast<uint32_t>(m_pendingWait);
        m_ended = true;
        return true;
    }

    HidTrace& m_trace;
    std::map<int64_t, std::string> m_open;  // recorded handle: its interface's path
    uint64_t m_pendingWait = 0;
    bool m_ended = false;
};

}  // namespace

std::optional<HidTrace> ParseHidTrace(std::string_view text, const std::string& fileName, std::string& error) {
    HidTrace trace;
    trace.file = fileName;
    TraceParser parser(trace);
    int line = 0;
    size_t pos = 0;
    // A reason may quote the trace's own text (an op, a format): shown
    // escaped, as device strings are, so that a trace cannot drive the
    // terminal.
    const auto fail = [&](const std::string& reason) {
        error = PrintableText(fileName + ":" + std::to_string(std::max(line, 1)) + ": " + reason);
        return std::nullopt;
    };
    while (pos < text.size()) {
        ++line;
        size_t end = text.find('\n', pos);
        // The last line needs no newline; pos then lands past the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view content = text.substr(pos, end - pos);
        pos = end + 1;
        // Measured before the line is parsed, and with a carriage return still counted.
        if (content.size() > kMaxTraceLineBytes) {
            return fail("the line is longer than " + std::to_string(kMaxTraceLineBytes) + " bytes");
        }
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        if (content.empty()) {
            // The header must be on the very first line. Later blank lines are skipped but still
            // counted, so that messages give the line number an editor shows.
            if (line == 1) return fail("the header line is missing");
            continue;
        }
        std::string reason;
        const std::optional<JsonValue> value = ParseJson(content, reason);
        if (!value) return fail("not JSON: " + reason);
        if (value->type != JsonValue::Type::Object) return fail("a line must be a JSON object");
        Event event(*value);
        // The event and its JSON value last for this turn of the loop only, so the parser has to
        // copy or move out what it keeps.
        if (!(line == 1 ? parser.Header(event) : parser.Line(event, line))) return fail(event.Reason());
    }
    if (line == 0) return fail("the file is empty");
    return trace;
}

std::optional<HidTrace> ReadHidTrace(const std::string& path, std::string& error) {
    bool missing = false;
    const std::optional<std::string> text = ReadBoundedFile(path, {kMaxTraceBytes, LinkPolicy::Follow}, missing, error);
    // A missing file gets a message of its own; for other failures the reader's message is kept.
    // Messages from ParseHidTrace are escaped there.
    if (!text) {
        // The path comes from devices.conf: shown escaped.
        error = PrintableText(missing ? path + ": no such trace file" : error);
        return std::nullopt;
    }
    return ParseHidTrace(*text, path, error);
}

// A set is described by its bytes alone and a get by its number and size alone, as in "get report
// 3, 64 bytes"; the arguments for the other kind are ignored.
std::string DescribeTraceRequest(bool set, std::string_view hex, uint8_t id, size_t length) {
    if (set) return "set " + std::string(hex);
    return "get report " + std::to_string(id) + ", " + std::to_string(length) + " bytes";
}

}  // namespace korvane::emu
