// One device's view of a bus that several threads drive at once, one
// device each: every call on the bus is made under the lock they share.
#pragma once

#include <mutex>

#include "hid/bus/hid_bus.h"

namespace korvane {

class SerializedHidBus final : public HidBus {
public:
    SerializedHidBus(HidBus& inner, std::mutex& lock) : m_inner(inner), m_lock(lock) {}

    HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override;
    HidResult<HidHandle> Open(const std::string& path) override;
    void Close(HidHandle handle) override;
    HidResult<HidCollectionCaps> GetPreparsedData(HidHandle handle) override;
    std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle handle) override;
    HidStatus GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) override;
    HidStatus GetManufacturerString(HidHandle handle, std::string& text) override;
    HidStatus GetProductString(HidHandle handle, std::string& text) override;
    HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) override;
    std::vector<std::string> PermissionDenied() const override;
    bool ClaimDevices(std::string& error) override;

private:
    // Calls `call` on the inner bus under the lock.
    template <typename Call>
    auto Locked(Call call);

    HidBus& m_inner;
    std::mutex& m_lock;
};

}  // namespace korvane
