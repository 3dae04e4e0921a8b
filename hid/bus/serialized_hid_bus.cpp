#include "hid/bus/serialized_hid_bus.h"

namespace korvane {

template <typename Call>
auto SerializedHidBus::Locked(Call call) {
    const std::lock_guard<std::mutex> held(m_lock);
    auto result = call(m_inner);
    m_lastError = m_inner.GetLastError();
    m_lastKind = m_inner.LastErrorKind();
    m_lastDetail = m_inner.LastErrorDetail();
    return result;
}

std::unique_ptr<HidInterfaceList> SerializedHidBus::PresentInterfaces() {
    return Locked([](HidBus& bus) { return bus.PresentInterfaces(); });
}

HidHandle SerializedHidBus::Open(const std::string& path) {
    return Locked([&](HidBus& bus) { return bus.Open(path); });
}

void SerializedHidBus::Close(HidHandle handle) {
    Locked([&](HidBus& bus) {
        bus.Close(handle);
        return true;
    });
}

std::optional<HidCollectionCaps> SerializedHidBus::GetPreparsedData(HidHandle handle) {
    return Locked([&](HidBus& bus) { return bus.GetPreparsedData(handle); });
}

std::optional<std::vector<uint8_t>> SerializedHidBus::ReportDescriptor(HidHandle handle) {
    return Locked([&](HidBus& bus) { return bus.ReportDescriptor(handle); });
}

bool SerializedHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    return Locked([&](HidBus& bus) { return bus.GetAttributes(handle, attributes); });
}

bool SerializedHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    return Locked([&](HidBus& bus) { return bus.GetManufacturerString(handle, text); });
}

bool SerializedHidBus::GetProductString(HidHandle handle, std::string& text) {
    return Locked([&](HidBus& bus) { return bus.GetProductString(handle, text); });
}

bool SerializedHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    return Locked([&](HidBus& bus) { return bus.SetFeature(handle, report); });
}

bool SerializedHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    return Locked([&](HidBus& bus) { return bus.GetFeature(handle, report); });
}

std::vector<std::string> SerializedHidBus::PermissionDenied() const {
    const std::lock_guard<std::mutex> held(m_lock);
    return m_inner.PermissionDenied();
}

bool SerializedHidBus::ClaimDevices(std::string& error) {
    return Locked([&](HidBus& bus) { return bus.ClaimDevices(error); });
}

}  // namespace korvane
