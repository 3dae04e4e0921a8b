// A HID trace written by korvane --record, read back for a replay device:
// what the recorded run learned of each interface, and its requests in
// order. The file comes from someone else's machine: every line is bounded,
// type-checked and refused with its line number and the reason.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/bus/hid_types.h"

namespace korvane::emu {

// A default update's trace is some 250 KiB; a long session with several
// updates and verifies stays well within these.
inline constexpr size_t kMaxTraceBytes = 32 * 1024 * 1024;
inline constexpr size_t kMaxTraceLineBytes = 64 * 1024;
inline constexpr int kMaxTraceIndexLimit = 4096;
inline constexpr size_t kMaxTraceReportBytes = 4096;

// The answer to one recorded call: its value, or the error it failed with.
template <class T>
struct TraceAnswer {
    bool ok = true;
    uint32_t error = 0;
    T value{};
};

struct TraceEnumeration {
    bool ok = true;
    uint32_t error = 0;
    int limit = 0;
    std::map<int, std::string> paths;  // by index
};

// What the recorded run was told about one interface, call by call.
struct TracedInterface {
    std::vector<TraceAnswer<bool>> opens;
    std::vector<TraceAnswer<HidCollectionCaps>> caps;
    std::vector<TraceAnswer<HIDD_ATTRIBUTES>> attributes;
    std::vector<TraceAnswer<std::string>> manufacturer;
    std::vector<TraceAnswer<std::string>> product;
    std::vector<uint8_t> descriptor;  // the device's raw descriptor; empty where the platform gave none
};

struct TraceRequest {
    int line = 0;                              // in the trace file
    uint64_t n = 0;                            // the recorded run's request number
    std::string path;                          // the interface it went to
    bool set = false;                          // a feature report sent; else one read
    std::vector<uint8_t> sent;                 // set: the report, whole
    uint8_t id = 0;                            // get: the report ID asked for
    size_t length = 0;                         // get: the length asked for
    uint32_t waitMs = 0;                       // the run's waits since the request before
    TraceAnswer<std::vector<uint8_t>> answer;  // get: the bytes returned
};

struct HidTrace {
    std::string file;
    std::string platform;
    std::vector<TraceEnumeration> enumerations;
    std::map<std::string, TracedInterface> interfaces;  // by path
    // Only those that reached an open interface: a request on a handle that
    // was never opened, or closed, fails in the HID layer itself.
    std::vector<TraceRequest> requests;
    std::optional<uint32_t> endWaitMs;  // nothing when the recorded run was cut short
};

// Refuses a malformed trace with "FILE:LINE: reason" in error.
std::optional<HidTrace> ParseHidTrace(std::string_view text, const std::string& fileName, std::string& error);

// The trace file at path (the user's: it may be a link), at most
// kMaxTraceBytes.
std::optional<HidTrace> ReadHidTrace(const std::string& path, std::string& error);

// A request as messages show it: "set 0707..." or "get report 8, 4 bytes".
std::string DescribeTraceRequest(bool set, std::string_view hex, uint8_t id, size_t length);

}  // namespace korvane::emu
