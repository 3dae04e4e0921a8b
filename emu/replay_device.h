// A device that answers from a recording (korvane --record): it enumerates
// as the recorded run saw the bus, gives each interface's recorded
// capabilities, attributes and strings, and answers each request with the
// recorded answer. In strict order each request must be the next one
// recorded, sent after the same wait to the same interface; in loose order
// a request is answered by the recorded request with the same content. The
// first difference ends the replay: every later request fails, and the run
// ends with the request's number, what was recorded and what was sent. Its
// verdict is also written beside the machine's devices.conf, in
// NAME.replay.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/emulated_device.h"
#include "emu/hid_trace.h"

namespace korvane::emu {

class ReplayDevice final : public EmulatedDevice {
public:
    // Reads its trace; nothing with the reason in error.
    static std::unique_ptr<ReplayDevice> Open(EmulatedDeviceConfig config, const std::string& directory,
                                              std::string& error);

    // On the kernel's uhid it is the interface its requests went to, with
    // that device's raw descriptor; a trace from a platform that gives none
    // cannot be hosted there.
    const std::vector<uint8_t>& ReportDescriptor() const override { return m_hostedDescriptor; }
    uint16_t VersionNumber() const override { return Config().version; }
    // Why it cannot be hosted on uhid, or nothing.
    std::string UhidProblem() const;

    std::vector<Presented> PresentedInterfaces() const override;
    int OnEnumerate() override;
    int OnOpen(size_t interface, const std::string& path) override;
    int Capabilities(size_t interface, const std::string& path, HidCollectionCaps& caps, std::string& refusal) override;
    int Attributes(size_t interface, const std::string& path, HIDD_ATTRIBUTES& attributes) override;
    int String(size_t interface, const std::string& path, bool manufacturer, std::string& text) override;
    void OnRequestTo(size_t interface, const std::string& path, size_t bufferLength) override;
    void OnWait(uint32_t milliseconds) override { m_pendingWait += milliseconds; }
    std::string Finish() override;

protected:
    int OnSetFeature(std::span<const uint8_t> report) override;
    int OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) override;

private:
    ReplayDevice(EmulatedDeviceConfig config, HidTrace trace, std::string verdictPath);

    // What a request the run sent looks like, beside the recorded ones.
    struct Sent {
        bool set;
        std::vector<uint8_t> report;  // set: the report
        uint8_t id;                   // get: the report ID asked for
    };
    // The recorded request that answers this one, or nothing (the replay
    // then ends with the reason).
    const TraceRequest* Match(const Sent& sent);
    const TraceRequest* MatchStrict(const Sent& sent);
    const TraceRequest* MatchLoose(const Sent& sent);
    // The same request as far as the run and the device can tell: content,
    // and where the bus tells them, interface, read length and wait.
    bool SameContent(const TraceRequest& recorded, const Sent& sent) const;
    std::string Describe(const Sent& sent) const;
    std::string DescribeRecorded(const TraceRequest& recorded) const;
    bool End(const std::string& problem);

    // The answer to the k-th such call on this interface: the k-th recorded,
    // or the last one when the run asks more often than the recorded one.
    template <class T>
    const TraceAnswer<T>* Next(const std::vector<TraceAnswer<T>>& answers, const std::string& key,
                               const std::string& path);

    HidTrace m_trace;
    std::string m_verdictPath;
    std::vector<uint8_t> m_hostedDescriptor;

    std::atomic<size_t> m_enumerations = 0;  // any run's enumeration counts
    std::map<std::string, size_t> m_calls;   // by call kind and path

    // What the bus said of the request under way.
    std::optional<std::string> m_path;
    std::optional<size_t> m_bufferLength;
    uint64_t m_pendingWait = 0;
    bool m_inProcess = false;  // the bus tells it the interface, the length and the waits

    uint64_t m_received = 0;  // requests that reached it
    size_t m_next = 0;        // the recorded request after the last one matched
    std::vector<bool> m_used;
    size_t m_matched = 0;
    std::string m_problem;
    bool m_finished = false;
};

}  // namespace korvane::emu
