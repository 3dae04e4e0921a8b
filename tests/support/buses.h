// HID buses that stand between the commands and another bus: one that
// passes every call on, for tests to override what they watch, and one that
// records opens, closes and the reports sent.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_bus.h"

namespace korvane::testing {

// Passes every call on to another bus; tests override what they watch.
class ForwardingBus : public HidBus {
public:
    explicit ForwardingBus(HidBus& inner) : m_inner(inner) {}

    std::unique_ptr<HidInterfaceList> PresentInterfaces() override { return m_inner.PresentInterfaces(); }
    HidHandle Open(const std::string& path) override { return m_inner.Open(path); }
    void Close(HidHandle handle) override { m_inner.Close(handle); }
    std::optional<HidCollectionCaps> GetPreparsedData(HidHandle h) override { return m_inner.GetPreparsedData(h); }
    bool GetAttributes(HidHandle h, HIDD_ATTRIBUTES& a) override { return m_inner.GetAttributes(h, a); }
    bool GetManufacturerString(HidHandle h, std::string& t) override { return m_inner.GetManufacturerString(h, t); }
    bool GetProductString(HidHandle h, std::string& t) override { return m_inner.GetProductString(h, t); }
    bool SetFeature(HidHandle h, std::span<const uint8_t> r) override { return m_inner.SetFeature(h, r); }
    bool GetFeature(HidHandle h, std::span<uint8_t> r) override { return m_inner.GetFeature(h, r); }
    uint32_t GetLastError() const override { return m_inner.GetLastError(); }
    HidErrorKind LastErrorKind() const override { return m_inner.LastErrorKind(); }
    std::string LastErrorDetail() const override { return m_inner.LastErrorDetail(); }
    std::vector<std::string> PermissionDenied() const override { return m_inner.PermissionDenied(); }
    bool ClaimDevices(std::string& error) override { return m_inner.ClaimDevices(error); }

private:
    HidBus& m_inner;
};

// Records opens, closes and the feature reports sent.
class RecordingBus final : public ForwardingBus {
public:
    using ForwardingBus::ForwardingBus;

    std::vector<std::string> opened;
    int openHandles = 0;
    std::vector<std::vector<uint8_t>> sent;  // every feature report sent, whole

    HidHandle Open(const std::string& path) override {
        opened.push_back(path);
        const HidHandle h = ForwardingBus::Open(path);
        if (h != kNoDevice) ++openHandles;
        return h;
    }
    void Close(HidHandle handle) override {
        --openHandles;
        ForwardingBus::Close(handle);
    }
    bool SetFeature(HidHandle h, std::span<const uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        return ForwardingBus::SetFeature(h, r);
    }
};

}  // namespace korvane::testing
