// korvane --record: a HID bus in front of any other that writes every
// exchange with it, in order and as it happens, one JSON object a line
// (the format is described in the README, "Reporting a problem").
#pragma once

#include <functional>
#include <map>
#include <string>

#include "hid/bus/forwarding_hid_bus.h"

namespace korvane {

class RecordingHidBus final : public ForwardingHidBus {
public:
    // Writes one line, its line end included, at once; false when it could
    // not (the first failure is kept, and nothing more is written).
    using LineSink = std::function<bool(const std::string& line, std::string& error)>;

    // Writes the header line: the format and its version, korvane's version
    // and the platform.
    RecordingHidBus(HidBus& inner, LineSink sink, const std::string& platform);

    // A wait of the run, counted into the wait before the next request.
    void Waited(uint32_t milliseconds) { m_pendingWait += milliseconds; }
    // Writes the closing line: the wait after the last request.
    void Finish();
    // Why the trace could not be written whole, or nothing.
    const std::string& WriteProblem() const { return m_problem; }

    HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override;
    HidResult<HidHandle> Open(const std::string& path) override;
    void Close(HidHandle handle) override;
    HidResult<HidCollectionCaps> GetPreparsedData(HidHandle handle) override;
    HidStatus GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) override;
    HidStatus GetManufacturerString(HidHandle handle, std::string& text) override;
    HidStatus GetProductString(HidHandle handle, std::string& text) override;
    HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) override;

private:
    void Write(const std::string& line);
    HidStatus RecordString(const char* op, HidHandle handle, HidStatus status, const std::string& text);

    LineSink m_sink;
    std::string m_problem;
    uint64_t m_pendingWait = 0;
    uint64_t m_requests = 0;
};

}  // namespace korvane
