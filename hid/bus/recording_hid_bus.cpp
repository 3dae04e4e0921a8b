/*
 * Passes HID calls to the inner bus first, then describes the outcome in one JSON line, so the
 * caller gets the inner bus's result whether or not the trace could be written. A TraceLine builds
 * the text of one line and Write hands it to the sink, until the first sink failure ends all
 * further output. Waited adds to a pending wait that the next feature request writes and clears;
 * Finish writes what is left and belongs after the last call. The counters are changed without a
 * lock here, so calls must not overlap.
 */
#include "hid/bus/recording_hid_bus.h"

#include <map>
#include <sstream>

#include "core/json_writer.h"
#include "hid/bus/trace_format.h"

namespace korvane {

namespace {

// One line of the trace: an object whose members are written in turn.
class TraceLine {
public:
    // The object opened here stays open until Text() closes it. A null op leaves out the op
    // member, as the header line does.
    explicit TraceLine(const char* op) : m_json(m_text, JsonWriter::Layout::OneLine) {
        m_json.BeginObject();
        if (op) Member(trace_member::kOp, op);
    }
    JsonWriter& Json() { return m_json; }
    TraceLine& Member(const char* name, std::string_view text) {
        m_json.Key(name);
        m_json.String(text);
        return *this;
    }
    TraceLine& Member(const char* name, int64_t number) {
        m_json.Key(name);
        m_json.Number(number);
        return *this;
    }
    TraceLine& Flag(const char* name, bool value) {
        m_json.Key(name);
        m_json.Bool(value);
        return *this;
    }
    // Closes the object before taking the text, so it is called once, after the last member.
    std::string Text() {
        m_json.EndObject();
        return m_text.str() + "\n";
    }

private:
    // Must stay declared before m_json: members are constructed in declaration order, and m_json's
    // constructor is given this stream.
    std::ostringstream m_text;
    JsonWriter m_json;
};

// What a failed call left: the platform's code and its kind.
void AddFailure(TraceLine& line, const HidError& error) {
    line.Member(trace_member::kError, error.code).Member(trace_member::kKind, TraceErrorKindName(error.kind));
}

// The interfaces as they were recorded; their names are the live list's,
// which the trace does not keep.
class RecordedInterfaces final : public HidInterfaceList {
public:
    RecordedInterfaces(std::map<int, std::string> paths, std::unique_ptr<HidInterfaceList> live, int limit)
        : m_paths(std::move(paths)), m_live(std::move(live)), m_limit(limit) {}
    // Answers from the recorded map, so an index that had no path during the enumeration still has
    // none, even if a device has arrived since.
    std::optional<std::string> InterfacePath(int index) const override {
        auto it = m_paths.find(index);
        if (it == m_paths.end()) return std::nullopt;
        return it->second;
    }
    int IndexLimit() const override { return m_limit; }
    std::optional<std::string> InterfaceName(int index) const override { return m_live->InterfaceName(index); }

private:
    std::map<int, std::string> m_paths;
    // Owned here because names are still asked of it after the enumeration has returned.
    std::unique_ptr<HidInterfaceList> m_live;
    int m_limit;
};

}  // namespace

RecordingHidBus::RecordingHidBus(HidBus& inner, LineSink sink, const std::string& platform)
    : ForwardingHidBus(inner), m_sink(std::move(sink)) {
    TraceLine line(nullptr);
    line.Member(trace_member::kFormat, kTraceFormatName).Member(trace_member::kVersion, kTraceFormatVersion);
    line.Member(trace_member::kKorvane, KORVANE_VERSION).Member(trace_member::kPlatform, platform);
    Write(line.Text());
}

// Nothing is returned to the caller, so a full disk, say, does not fail a HID call; the failure is
// kept for WriteProblem().
void RecordingHidBus::Write(const std::string& line) {
    if (!m_problem.empty()) return;
    std::string error;
    // An empty error text is replaced, because an empty m_problem means no failure and would let
    // later lines through after a gap.
    if (!m_sink(line, error)) m_problem = error.empty() ? "the trace could not be written" : error;
}

// The request count equals the n of the last feature request line, failed requests included, or 0
// if there were none.
void RecordingHidBus::Finish() {
    TraceLine line(trace_op::kEnd);
    line.Member(trace_member::kRequests, static_cast<int64_t>(m_requests))
        .Member(trace_member::kWaitMs, static_cast<int64_t>(m_pendingWait));
    Write(line.Text());
}

// Copies the inner list's paths into the trace and into a map, then returns a list that serves
// those copies. A failed enumeration is recorded and returned as it came.
HidResult<std::unique_ptr<HidInterfaceList>> RecordingHidBus::PresentInterfaces() {
    HidResult<std::unique_ptr<HidInterfaceList>> listed = Inner().PresentInterfaces();
    TraceLine line(trace_op::kEnumerate);
    line.Flag(trace_member::kOk, static_cast<bool>(listed));
    if (!listed) {
        AddFailure(line, listed.Error());
        Write(line.Text());
        return listed;
    }
    std::unique_ptr<HidInterfaceList> list = *std::move(listed);
    // Read once, so that what discovery sees is what the trace holds.
    std::map<int, std::string> paths;
    // Read before the list is moved into RecordedInterfaces below, which needs the same limit.
    const int limit = list->IndexLimit();
    line.Member(trace_member::kLimit, limit);
    line.Json().Key(trace_member::kInterfaces);
    line.Json().BeginArray();
    for (int index = 0; index < limit; ++index) {
        const std::optional<std::string> path = list->InterfacePath(index);
        // Indices without a path are left out, but the others keep their own numbers: with a limit
        // of 4 and paths at 0 and 3, the trace holds two entries, indexed 0 and 3.
        if (!path) continue;
        paths[index] = *path;
        line.Json().BeginObject();
        line.Member(trace_member::kIndex, index).Member(trace_member::kPath, *path);
        line.Json().EndObject();
    }
    line.Json().EndArray();
    Write(line.Text());
    return std::unique_ptr<HidInterfaceList>(
        std::make_unique<RecordedInterfaces>(std::move(paths), std::move(list), limit));
}

HidResult<HidHandle> RecordingHidBus::Open(const std::string& path) {
    HidResult<HidHandle> handle = Inner().Open(path);
    TraceLine line(trace_op::kOpen);
    line.Member(trace_member::kPath, path).Flag(trace_member::kOk, static_cast<bool>(handle));
    // The handle can be read only from a successful result; a failed open is recorded with its
    // path, code and kind instead.
    if (!handle) {
        AddFailure(line, handle.Error());
    } else {
        line.Member(trace_member::kHandle, *handle);
    }
    Write(line.Text());
    return handle;
}

// Closing gives no status, so this line has no ok member and shows only that the call was made.
void RecordingHidBus::Close(HidHandle handle) {
    Inner().Close(handle);
    Write(TraceLine(trace_op::kClose).Member(trace_member::kHandle, handle).Text());
}

HidResult<HidCollectionCaps> RecordingHidBus::GetPreparsedData(HidHandle handle) {
    HidResult<HidCollectionCaps> caps = Inner().GetPreparsedData(handle);
    TraceLine line(trace_member::kCaps);
    line.Member(trace_member::kHandle, handle).Flag(trace_member::kOk, static_cast<bool>(caps));
    if (!caps) {
        AddFailure(line, caps.Error());
        Write(line.Text());
        return caps;
    }
    WriteTraceCaps(line.Json(), *caps);
    // Asked for only once the capabilities were read. A bus that has no descriptor to give leaves
    // the member out, which is not recorded as a failure.
    if (const std::optional<std::vector<uint8_t>> descriptor = Inner().ReportDescriptor(handle)) {
        line.Member(trace_member::kDescriptor, TraceHex(*descriptor));
    }
    Write(line.Text());
    return caps;
}

HidStatus RecordingHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    HidStatus status = Inner().GetAttributes(handle, attributes);
    TraceLine line(trace_op::kAttributes);
    line.Member(trace_member::kHandle, handle).Flag(trace_member::kOk, static_cast<bool>(status));
    // The caller's structure is read only after success; on failure its contents are not taken as
    // the device's answer.
    if (status) {
        line.Member(trace_member::kVendor, attributes.VendorID).Member(trace_member::kProduct, attributes.ProductID);
        line.Member(trace_member::kVersion, attributes.VersionNumber);
    } else {
        AddFailure(line, status.Error());
    }
    Write(line.Text());
    return status;
}

// Shared tail of the two string getters. The device has already been asked when this runs: the
// caller passes in the finished status and the text it filled.
HidStatus RecordingHidBus::RecordString(const char* op, HidHandle handle, HidStatus status, const std::string& text) {
    TraceLine line(op);
    line.Member(trace_member::kHandle, handle).Flag(trace_member::kOk, static_cast<bool>(status));
    if (status) {
        line.Member(trace_member::kText, text);
    } else {
        AddFailure(line, status.Error());
    }
    Write(line.Text());
    return status;
}

HidStatus RecordingHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    // The text argument is bound by reference, so RecordString reads it after the inner call has
    // filled it, whatever order the arguments are evaluated in.
    return RecordString(trace_op::kManufacturer, handle, Inner().GetManufacturerString(handle, text), text);
}

HidStatus RecordingHidBus::GetProductString(HidHandle handle, std::string& text) {
    return RecordString(trace_op::kProduct, handle, Inner().GetProductString(handle, text), text);
}

// Numbers the request, failed or not, in one sequence shared with GetFeature.
HidStatus RecordingHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    HidStatus status = Inner().SetFeature(handle, report);
    const bool ok = static_cast<bool>(status);
    TraceLine line(trace_op::kSet);
    line.Member(trace_member::kN, static_cast<int64_t>(++m_requests)).Member(trace_member::kHandle, handle);
    line.Member(trace_member::kWaitMs, static_cast<int64_t>(m_pendingWait));
    // Cleared once written, so each wait is counted once: waits of 5 and 20 ms before this request
    // give 25 here, and 0 on the next if nothing waits in between.
    m_pendingWait = 0;
    line.Member(trace_member::kReport, TraceHex(report)).Flag(trace_member::kOk, ok);
    if (!ok) AddFailure(line, status.Error());
    Write(line.Text());
    return status;
}

HidStatus RecordingHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    // Taken before the call, because the inner bus writes its answer into the same buffer. The
    // first byte is the report ID; an empty buffer is recorded as 0 rather than read.
    const int64_t id = report.empty() ? 0 : report[0];
    HidStatus status = Inner().GetFeature(handle, report);
    const bool ok = static_cast<bool>(status);
    TraceLine line(trace_op::kGet);
    line.Member(trace_member::kN, static_cast<int64_t>(++m_requests)).Member(trace_member::kHandle, handle);
    line.Member(trace_member::kWaitMs, static_cast<int64_t>(m_pendingWait));
    m_pendingWait = 0;
    line.Member(trace_member::kId, id)
        .Member(trace_member::kLength, static_cast<int64_t>(report.size()))
        .Flag(trace_member::kOk, ok);
    if (ok) {
        // The whole buffer is written, at the length the caller asked for. On failure its bytes
        // are left out, as they need not be an answer.
        line.Member(trace_member::kReport, TraceHex(report));
    } else {
        AddFailure(line, status.Error());
    }
    Write(line.Text());
    return status;
}

}  // namespace korvane
