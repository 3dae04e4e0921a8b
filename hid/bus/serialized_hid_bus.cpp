/*
 * Makes each call on the inner bus while holding a mutex that other wrappers can share, so threads
 * driving different devices take turns. Results and errors pass through unchanged. The lock is
 * held for the whole inner call, so a slow request on one device delays the others, and the inner
 * bus must not call back into a wrapper that uses the same mutex.
 */
#include "hid/bus/serialized_hid_bus.h"

namespace korvane {

// The result is built before the guard releases the mutex. The return type is deduced, so this
// definition has to precede its uses below.
template <typename Call>
auto SerializedHidBus::Locked(Call call) {
    const std::lock_guard<std::mutex> held(m_lock);
    return call(m_inner);
}

HidResult<std::unique_ptr<HidInterfaceList>> SerializedHidBus::PresentInterfaces() {
    return Locked([](HidBus& bus) { return bus.PresentInterfaces(); });
}

HidResult<HidHandle> SerializedHidBus::Open(const std::string& path) {
    return Locked([&](HidBus& bus) { return bus.Open(path); });
}

void SerializedHidBus::Close(HidHandle handle) {
    Locked([&](HidBus& bus) {
        bus.Close(handle);
        return true;
    });
}

HidResult<HidCollectionCaps> SerializedHidBus::GetPreparsedData(HidHandle handle) {
    return Locked([&](HidBus& bus) { return bus.GetPreparsedData(handle); });
}

std::optional<std::vector<uint8_t>> SerializedHidBus::ReportDescriptor(HidHandle handle) {
    return Locked([&](HidBus& bus) { return bus.ReportDescriptor(handle); });
}

HidStatus SerializedHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    return Locked([&](HidBus& bus) { return bus.GetAttributes(handle, attributes); });
}

HidStatus SerializedHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    return Locked([&](HidBus& bus) { return bus.GetManufacturerString(handle, text); });
}

HidStatus SerializedHidBus::GetProductString(HidHandle handle, std::string& text) {
    return Locked([&](HidBus& bus) { return bus.GetProductString(handle, text); });
}

HidStatus SerializedHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    return Locked([&](HidBus& bus) { return bus.SetFeature(handle, report); });
}

HidStatus SerializedHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    return Locked([&](HidBus& bus) { return bus.GetFeature(handle, report); });
}

// Takes the lock itself because Locked is not const. A const method can still lock the mutex,
// since the member is a reference to it.
std::vector<std::string> SerializedHidBus::PermissionDenied() const {
    const std::lock_guard<std::mutex> held(m_lock);
    return m_inner.PermissionDenied();
}

bool SerializedHidBus::ClaimDevices(std::string& error) {
    return Locked([&](HidBus& bus) { return bus.ClaimDevices(error); });
}

}  // namespace korvane
