// A HID bus that stands between the commands and another bus and records
// opens, closes and the reports sent. (Tests that watch other calls derive
// from ForwardingHidBus, which passes every call on.)
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hid/bus/forwarding_hid_bus.h"
#include "hid/bus/hid_bus.h"

namespace korvane::testing {

// Records opens, closes and the feature reports sent.
class RecordingBus final : public ForwardingHidBus {
public:
    using ForwardingHidBus::ForwardingHidBus;

    std::vector<std::string> opened;
    int openHandles = 0;
    std::vector<std::vector<uint8_t>> sent;  // every feature report sent, whole

    HidResult<HidHandle> Open(const std::string& path) override {
        opened.push_back(path);
        HidResult<HidHandle> h = ForwardingHidBus::Open(path);
        if (h) ++openHandles;
        return h;
    }
    void Close(HidHandle handle) override {
        --openHandles;
        ForwardingHidBus::Close(handle);
    }
    HidStatus SetFeature(HidHandle h, std::span<const uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        return ForwardingHidBus::SetFeature(h, r);
    }
};

}  // namespace korvane::testing
