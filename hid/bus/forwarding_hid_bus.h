// A HID bus that stands in front of another and passes every call on: the
// base of the layers that watch the traffic (recording, verbose output)
// without changing it.
#pragma once

#include "hid/bus/hid_bus.h"

namespace korvane {

class ForwardingHidBus : public HidBus {
public:
    explicit ForwardingHidBus(HidBus& inner) : m_inner(inner) {}

    HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override { return m_inner.PresentInterfaces(); }
    HidResult<HidHandle> Open(const std::string& path) override { return m_inner.Open(path); }
    void Close(HidHandle handle) override { m_inner.Close(handle); }
    HidResult<HidCollectionCaps> GetPreparsedData(HidHandle h) override { return m_inner.GetPreparsedData(h); }
    std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle h) override { return m_inner.ReportDescriptor(h); }
    HidStatus GetAttributes(HidHandle h, HIDD_ATTRIBUTES& a) override { return m_inner.GetAttributes(h, a); }
    HidStatus GetManufacturerString(HidHandle h, std::string& t) override {
        return m_inner.GetManufacturerString(h, t);
    }
    HidStatus GetProductString(HidHandle h, std::string& t) override { return m_inner.GetProductString(h, t); }
    HidStatus SetFeature(HidHandle h, std::span<const uint8_t> r) override { return m_inner.SetFeature(h, r); }
    HidStatus GetFeature(HidHandle h, std::span<uint8_t> r) override { return m_inner.GetFeature(h, r); }
    std::vector<std::string> PermissionDenied() const override { return m_inner.PermissionDenied(); }
    bool ClaimDevices(std::string& error) override { return m_inner.ClaimDevices(error); }

protected:
    HidBus& Inner() { return m_inner; }

private:
    HidBus& m_inner;
};

}  // namespace korvane
