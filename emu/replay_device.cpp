/*
 * Answers enumeration, interface queries and feature requests from a parsed trace instead of a
 * model of the hardware. Open loads the trace and takes the hosted identity from it; after that,
 * enumerations and interface queries are served by call count, while feature requests go through
 * Match. OnRequestTo and OnWait must come before the request they describe, because Match compares
 * what they left and then clears it. The first problem is kept and makes later requests fail with
 * EIO. Finish settles what remains, such as unsent requests and the trailing wait, and writes the
 * verdict file.
 */
#include "emu/replay_device.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "hid/bus/trace_format.h"
#include "hid/report/printable_text.h"
#include "platform/atomic_file.h"

namespace korvane::emu {

namespace {

// The interface the recorded run sent its requests to: the one a uhid host
// puts on the kernel's bus.
std::string RequestedPath(const HidTrace& trace) {
    // The first request decides the interface. Without requests, the first interface in path order
    // that has a descriptor stands in, and an empty result means the trace offers neither.
    if (!trace.requests.empty()) return trace.requests.front().path;
    for (const auto& [path, traced] : trace.interfaces) {
        if (!traced.descriptor.empty()) return path;
    }
    return "";
}

std::string WaitText(uint64_t milliseconds) { return std::to_string(milliseconds) + " ms"; }

constexpr const char* kTraceEndedEarly = "the trace ended early (it has no end line: the recorded run was cut short)";

// On uhid the device calls itself what the recorded interface's path shows
// of its name: a hidraw path's middle part ("NODE#name#SYSFS"), else the
// whole path, so that it keeps the device marker discovery looks for.
std::string NameFromPath(const std::string& path) {
    // "A#Pen#B" gives "Pen". With fewer than two '#' marks, second is npos and the whole path
    // becomes the name.
    const auto first = path.find('#');
    const auto second = first == std::string::npos ? first : path.find('#', first + 1);
    std::string name = second == std::string::npos ? path : path.substr(first + 1, second - first - 1);
    // The uhid name field holds 128 bytes with its terminating zero, so 127 are left for text.
    if (name.size() > 127) name.resize(127);
    return name.empty() ? "replay" : name;
}

// What the kernel is told of the device when it is hosted on uhid: the
// recorded interface's identity.
void TakeIdentity(const HidTrace& trace, const std::string& hosted, EmulatedDeviceConfig& config) {
    // The path is settled before the name, since the name is derived from config.path. A name
    // already set in the configuration wins over the derived one.
    config.path = hosted.empty() ? config.path : hosted;
    if (config.hidName.empty()) config.hidName = NameFromPath(config.path);
    auto it = trace.interfaces.find(hosted);
    if (it == trace.interfaces.end()) return;
    for (const auto& attributes : it->second.attributes) {
        // Failed answers carry no identity, so the first successful one is taken. If none
        // succeeded, the configured vendor, product and version stay.
        if (!attributes.ok) continue;
        config.vendor = attributes.value.VendorID;
        config.product = attributes.value.ProductID;
        config.version = attributes.value.VersionNumber;
        break;
    }
}

}  // namespace

std::unique_ptr<ReplayDevice> ReplayDevice::Open(EmulatedDeviceConfig config, const std::string& directory,
                                                 std::string& error) {
    std::filesystem::path file = config.trace;
    // A relative trace path counts from the given directory, not from the process's working
    // directory: "a/../b.trace" under "/m" becomes "/m/b.trace".
    if (file.is_relative()) file = (std::filesystem::path(directory) / file).lexically_normal();
    std::optional<HidTrace> trace = ReadHidTrace(file.generic_string(), error);
    if (!trace) return nullptr;
    // Built while config is still whole, as config is moved into the device below.
    const std::string verdict = directory + "/" + config.state + ".replay";
    TakeIdentity(*trace, RequestedPath(*trace), config);
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<ReplayDevice>(new ReplayDevice(std::move(config), std::move(*trace), verdict));
}

ReplayDevice::ReplayDevice(EmulatedDeviceConfig config, HidTrace trace, std::string verdictPath)
    : EmulatedDevice(std::move(config)), m_trace(std::move(trace)), m_verdictPath(std::move(verdictPath)) {
    // One flag per recorded request, at the same index as in m_trace.requests. Match relies on the
    // two staying the same length.
    m_used.assign(m_trace.requests.size(), false);
    // This reads m_trace rather than the parameter, which has already been moved from.
    if (auto it = m_trace.interfaces.find(RequestedPath(m_trace)); it != m_trace.interfaces.end()) {
        m_hostedDescriptor = it->second.descriptor;
    }
}

std::string ReplayDevice::UhidProblem() const {
    // A non-empty descriptor is the sole condition for hosting; the cases below only choose which
    // reason to give.
    if (!m_hostedDescriptor.empty()) return "";
    // The trace's texts are outside input: shown escaped.
    if (m_trace.requests.empty()) return PrintableText(m_trace.file + ": the trace holds no request to replay on uhid");
    return PrintableText(m_trace.file + ": the trace holds no report descriptor (it was recorded on " +
                         m_trace.platform +
                         ", which keeps it to its driver), so it can be replayed in-process (korvane --emulate) but "
                         "not on uhid");
}

std::vector<EmulatedDevice::Presented> ReplayDevice::PresentedInterfaces() const {
    std::vector<Presented> presented;
    if (m_trace.enumerations.empty()) return presented;
    // Before the run enumerates (a uhid host asks first), the first one.
    const size_t which = std::min(std::max<size_t>(m_enumerations, 1), m_trace.enumerations.size()) - 1;
    // The recorded indexes are passed on as they are, so gaps in the recorded numbering remain.
    for (const auto& [index, path] : m_trace.enumerations[which].paths) presented.push_back({index, path});
    return presented;
}

int ReplayDevice::OnEnumerate() {
    // PresentedInterfaces chooses its recording by this counter, so it is raised before the
    // interfaces are shown. The local copy ties the returned result to this call even if another
    // enumeration raises the counter meanwhile.
    const size_t enumeration = ++m_enumerations;
    // It shows each enumeration's interfaces in turn.
    Show();
    if (m_trace.enumerations.empty()) return EIO;
    // Past the end the last recording repeats: with three recorded, the fifth enumeration gets
    // index 2.
    const TraceEnumeration& now = m_trace.enumerations[std::min(enumeration, m_trace.enumerations.size()) - 1];
    return now.ok ? 0 : static_cast<int>(now.error);
}

template <class T>
const TraceAnswer<T>* ReplayDevice::Next(const std::vector<TraceAnswer<T>>& answers, const std::string& key,
                                         const std::string& path) {
    // The newline joins call kind and path into one key, giving each pair its own count. With two
    // recorded answers, successive calls get indexes 0, 1, 1. The returned pointer refers into
    // m_trace, which must therefore not change while it is in use.
    const size_t call = m_calls[key + "\n" + path]++;
    if (answers.empty()) return nullptr;
    return &answers[std::min(call, answers.size() - 1)];
}

int ReplayDevice::OnOpen(size_t, const std::string& path) {
    auto it = m_trace.interfaces.find(path);
    // An interface or open the trace says nothing about opens successfully, unlike the queries
    // below, which fail with EIO when they have no recorded answer.
    if (it == m_trace.interfaces.end()) return 0;
    const TraceAnswer<bool>* open = Next(it->second.opens, "open", path);
    return !open || open->ok ? 0 : static_cast<int>(open->error);
}

int ReplayDevice::Capabilities(size_t, const std::string& path, HidCollectionCaps& caps, std::string&) {
    auto it = m_trace.interfaces.find(path);
    const auto* answer = it == m_trace.interfaces.end() ? nullptr : Next(it->second.caps, "caps", path);
    // On either failure caps is left untouched; the same holds for the outputs of Attributes and
    // String.
    if (!answer) return EIO;
    if (!answer->ok) return static_cast<int>(answer->error);
    caps = answer->value;
    return 0;
}

int ReplayDevice::Attributes(size_t, const std::string& path, HIDD_ATTRIBUTES& attributes) {
    auto it = m_trace.interfaces.find(path);
    const auto* answer = it == m_trace.interfaces.end() ? nullptr : Next(it->second.attributes, "attributes", path);
    if (!answer) return EIO;
    if (!answer->ok) return static_cast<int>(answer->error);
    attributes = answer->value;
    return 0;
}

int ReplayDevice::String(size_t, const std::string& path, bool manufacturer, std::string& text) {
    auto it = m_trace.interfaces.find(path);
    // Separate keys keep the two strings' counts apart, so asking for the manufacturer does not
    // use up a product answer.
    const char* key = manufacturer ? "manufacturer" : "product";
    const auto* answer = it == m_trace.interfaces.end()
                             ? nullptr
                             : Next(manufacturer ? it->second.manufacturer : it->second.product, key, path);
    if (!answer) return EIO;
    if (!answer->ok) return static_cast<int>(answer->error);
    text = answer->value;
    return 0;
}

void ReplayDevice::OnRequestTo(size_t, const std::string& path, size_t bufferLength) {
    // Stays set for the rest of the run, unlike the path and length, which Match clears. Finish
    // needs it to know whether the trailing wait can be compared.
    m_inProcess = true;
    m_path = path;
    m_bufferLength = bufferLength;
}

bool ReplayDevice::SameContent(const TraceRequest& recorded, const Sent& sent) const {
    if (recorded.set != sent.set) return false;
    // An unset path or read length means the bus did not tell it, so that comparison is skipped.
    // Waits are not compared here but in MatchStrict, which leaves loose order free of timing.
    if (m_path && recorded.path != *m_path) return false;
    if (sent.set) return recorded.sent == sent.report;
    return recorded.id == sent.id && (!m_bufferLength || recorded.length == *m_bufferLength);
}

std::string ReplayDevice::Describe(const Sent& sent) const {
    std::string text = DescribeTraceRequest(sent.set, TraceHex(sent.report), sent.id, m_bufferLength.value_or(0));
    if (m_path) text += " to " + *m_path + " after " + WaitText(m_pendingWait);
    return text;
}

std::string ReplayDevice::DescribeRecorded(const TraceRequest& recorded) const {
    return DescribeTraceRequest(recorded.set, TraceHex(recorded.sent), recorded.id, recorded.length) + " to " +
           recorded.path + " after " + WaitText(recorded.waitMs);
}

bool ReplayDevice::End(const std::string& problem) {
    // It quotes the trace (its file name, the recorded paths): outside input,
    // shown escaped.
    if (m_problem.empty()) m_problem = PrintableText("replay of " + m_trace.file + ": " + problem);
    // Only the first problem is kept, since later failures merely follow from it.
    return false;
}

const TraceRequest* ReplayDevice::MatchStrict(const Sent& sent) {
    // Match has already counted this request, so numbering starts at 1.
    const std::string number = "request " + std::to_string(m_received);
    if (m_next >= m_trace.requests.size()) {
        End(number + " was sent after the last recorded one (" + std::to_string(m_trace.requests.size()) + "): sent " +
            Describe(sent));
        return nullptr;
    }
    const TraceRequest& recorded = m_trace.requests[m_next];
    // Under uhid the kernel tells the device neither the wait nor the length.
    const bool sameWait = !m_path || recorded.waitMs == m_pendingWait;
    // The wait must be equal to the millisecond, but it is a sum: waits of 20 and 30 ms match a
    // recorded 50.
    if (!SameContent(recorded, sent) || !sameWait) {
        End(number + " differs from the recording (" + m_trace.file + " line " + std::to_string(recorded.line) +
            "): recorded " + DescribeRecorded(recorded) + ", sent " + Describe(sent));
        return nullptr;
    }
    return &recorded;
}

const TraceRequest* ReplayDevice::MatchLoose(const Sent& sent) {
    // Example with recorded A, B, A and sent A, A, B, A: the first three take indexes 0, 2 and 1.
    // The last A finds nothing unused, so the backward pass answers it with index 2 again.
    std::optional<size_t> found;
    // The first unused one from where the run has got to, then any unused
    // one, then the last one with this content: a request that repeats.
    for (size_t i = m_next; i < m_trace.requests.size() && !found; ++i) {
        if (!m_used[i] && SameContent(m_trace.requests[i], sent)) found = i;
    }
    for (size_t i = 0; i < m_trace.requests.size() && !found; ++i) {
        if (!m_used[i] && SameContent(m_trace.requests[i], sent)) found = i;
    }
    for (size_t i = m_trace.requests.size(); i > 0 && !found; --i) {
        if (SameContent(m_trace.requests[i - 1], sent)) found = i - 1;
    }
    if (!found) {
        End("request " + std::to_string(m_received) + " matches no recorded request: sent " + Describe(sent));
        return nullptr;
    }
    return &m_trace.requests[*found];
}

const TraceRequest* ReplayDevice::Match(const Sent& sent) {
    // Counted even after the replay has failed, so the verdict's "sent" figure includes refused
    // requests.
    ++m_received;
    const TraceRequest* recorded = nullptr;
    if (m_problem.empty()) recorded = Config().order == ReplayOrder::Strict ? MatchStrict(sent) : MatchLoose(sent);
    // Cleared whether or not a match was found, so nothing carries over to the next request. It
    // must follow the matching, which reads these values for comparison and for its messages.
    m_path.reset();
    m_bufferLength.reset();
    m_pendingWait = 0;
    if (!recorded) return nullptr;
    // Both match functions return a pointer into m_trace.requests, so the difference is the index.
    const size_t index = static_cast<size_t>(recorded - m_trace.requests.data());
    // A recorded request that answers repeats counts once, so m_matched never exceeds the number
    // recorded.
    if (!m_used[index]) ++m_matched;
    m_used[index] = true;
    // In loose order this may move backwards, when an earlier unused request was matched. In
    // strict order it equals m_matched.
    m_next = index + 1;
    return recorded;
}

int ReplayDevice::OnSetFeature(std::span<const uint8_t> report) {
    // The ID is a filler 0, since SameContent compares sent reports whole and ignores it.
    const TraceRequest* recorded = Match({true, std::vector<uint8_t>(report.begin(), report.end()), 0});
    if (!recorded) return EIO;
    return recorded->answer.ok ? 0 : static_cast<int>(recorded->answer.error);
}

int ReplayDevice::OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) {
    // On entry the first byte holds the report ID asked for; it is read here before the answer
    // overwrites the buffer.
    const TraceRequest* recorded = Match({false, {}, report[0]});
    if (!recorded) return EIO;
    if (!recorded->answer.ok) return static_cast<int>(recorded->answer.error);
    // An answer longer than the buffer is cut to fit. A recorded error returns before this,
    // leaving report and length as they were.
    length = std::min(recorded->answer.value.size(), report.size());
    std::copy_n(recorded->answer.value.begin(), length, report.begin());
    return 0;
}

std::string ReplayDevice::Finish() {
    // A repeated call returns the same result without checking or writing again.
    if (m_finished) return m_problem;
    m_finished = true;
    const size_t recorded = m_trace.requests.size();
    if (m_problem.empty() && Config().order == ReplayOrder::Strict) {
        if (m_matched < recorded) {
            // In strict order m_next equals m_matched, so being short of the total also makes it a
            // valid index.
            End("the run ended after " + std::to_string(m_matched) + " of the " + std::to_string(recorded) +
                " recorded requests; the next was " + DescribeRecorded(m_trace.requests[m_next]) + " (line " +
                std::to_string(m_trace.requests[m_next].line) + ")");
        } else if (m_inProcess && !m_trace.endWaitMs) {
            // What a strict replay cannot compare, it cannot pass.
            End(std::string(kTraceEndedEarly) + ", so the waits after its last request were not compared");
        } else if (m_inProcess && *m_trace.endWaitMs != m_pendingWait) {
            // Match zeroed the pending wait at the last request, so what it holds now is the wait
            // after it. The branch before has ruled out a missing end wait.
            End("after the last request the run waited " + WaitText(m_pendingWait) + ", the recorded one " +
                WaitText(*m_trace.endWaitMs));
        }
    }
    // "matched" counts distinct recorded requests and "sent" those received, so a loose run with
    // repeats may show 3 of 3 matched and 4 sent.
    std::string verdict = "trace: " + PrintableText(m_trace.file) +
                          "\norder: " + (Config().order == ReplayOrder::Strict ? "strict" : "loose") +
                          "\nmatched: " + std::to_string(m_matched) + " of " + std::to_string(recorded) +
                          " recorded requests\nsent: " + std::to_string(m_received) + "\n";
    // A loose replay compares no waits; it notes the missing end all the same.
    if (m_problem.empty() && !m_trace.endWaitMs) verdict += "note: " + std::string(kTraceEndedEarly) + "\n";
    verdict += m_problem.empty() ? "result: every request matched\n" : "result: " + m_problem + "\n";
    std::string error;
    // The write is tried whatever the outcome, but its error becomes the result only if the replay
    // had no problem of its own.
    if (!WriteFileAtomically(m_verdictPath, verdict, ExistingFile::Replace, error) && m_problem.empty()) {
        m_problem = error;
    }
    return m_problem;
}

}  // namespace korvane::emu
