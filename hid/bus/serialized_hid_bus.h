// One device's view of a bus that several threads drive at once, one
// device each: every call on the bus is made under the lock they share,
// and the last failure is kept per view, so that one device's failure is
// never read as another's.
#pragma once

#include <mutex>

#include "hid/bus/hid_bus.h"

namespace korvane {

class SerializedHidBus final : public HidBus {
public:
    SerializedHidBus(HidBus& inner, std::mutex& lock) : m_inner(inner), m_lock(lock) {}

    std::unique_ptr<HidInterfaceList> PresentInterfaces() override;
    HidHandle Open(const std::string& path) override;
    void Close(HidHandle handle) override;
    std::optional<HidCollectionCaps> GetPreparsedData(HidHandle handle) override;
    std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle handle) override;
    bool GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) override;
    bool GetManufacturerString(HidHandle handle, std::string& text) override;
    bool GetProductString(HidHandle handle, std::string& text) override;
    bool SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    bool GetFeature(HidHandle handle, std::span<uint8_t> report) override;
    uint32_t GetLastError() const override { return m_lastError; }
    HidErrorKind LastErrorKind() const override { return m_lastKind; }
    std::string LastErrorDetail() const override { return m_lastDetail; }
    std::vector<std::string> PermissionDenied() const override;
    bool ClaimDevices(std::string& error) override;

private:
    // Calls `call` on the inner bus under the lock and keeps the failure it
    // left, if any.
    template <typename Call>
    auto Locked(Call call);

    HidBus& m_inner;
    std::mutex& m_lock;
    uint32_t m_lastError = 0;
    HidErrorKind m_lastKind = HidErrorKind::None;
    std::string m_lastDetail;
};

}  // namespace korvane
