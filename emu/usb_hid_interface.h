// An emulated device's HID interface as a USB device presents it: its
// class descriptor, and its answers to the control requests the host's HID
// driver sends on endpoint 0 (the report descriptor, SET_IDLE, feature
// reports as GET_REPORT and SET_REPORT). It knows nothing of how the
// requests reach it; usb_gadget_host carries them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "emu/emulated_device.h"

namespace korvane::emu {

// The setup packet of one control transfer, its fields in host order.
struct ControlRequest {
    uint8_t requestType = 0;  // bmRequestType
    uint8_t request = 0;      // bRequest
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// The device's side of endpoint 0 for the request at hand: exactly one of
// these ends it. Each returns false when the endpoint is broken.
class ControlEndpoint {
public:
    virtual ~ControlEndpoint() = default;
    // An IN request's data, at most its length (fewer bytes: a short packet).
    virtual bool Send(std::span<const uint8_t> data) = 0;
    // An OUT request's data, taken and acknowledged; got is its length.
    virtual bool Receive(std::span<uint8_t> data, size_t& got) = 0;
    // An OUT request without data, acknowledged.
    virtual bool Acknowledge() = 0;
    // The request refused with a STALL, as a device refuses what it does
    // not know.
    virtual bool Stall() = 0;
};

// USB's HID class: bmRequestType values, requests and descriptor types.
inline constexpr uint8_t kUsbRequestTypeStandardInterfaceIn = 0x81;
inline constexpr uint8_t kUsbRequestTypeClassInterfaceIn = 0xA1;
inline constexpr uint8_t kUsbRequestTypeClassInterfaceOut = 0x21;
inline constexpr uint8_t kUsbRequestGetDescriptor = 0x06;
inline constexpr uint8_t kHidRequestGetReport = 0x01;
inline constexpr uint8_t kHidRequestSetReport = 0x09;
inline constexpr uint8_t kHidRequestSetIdle = 0x0A;
inline constexpr uint8_t kHidDescriptorType = 0x21;
inline constexpr uint8_t kHidReportDescriptorType = 0x22;
inline constexpr uint8_t kHidFeatureReportType = 3;  // the high byte of a report request's wValue
// The largest report descriptor the host's HID driver takes.
inline constexpr size_t kMaxUsbReportDescriptor = 4096;

// The HID class descriptor (9 bytes) that names a report descriptor of
// this length.
std::array<uint8_t, 9> HidClassDescriptor(size_t reportDescriptorLength);

class UsbHidInterface {
public:
    // The device stays owned by the caller. The report descriptor is the one
    // it enumerated with, kept until it enumerates again.
    explicit UsbHidInterface(EmulatedDevice& device) : m_device(device) {}

    // Takes the descriptor the device enumerates with now.
    void Enumerate() { m_descriptor = m_device.ReportDescriptor(); }
    const std::vector<uint8_t>& Descriptor() const { return m_descriptor; }

    // Answers one request to the interface; false when the endpoint broke.
    bool Answer(const ControlRequest& request, ControlEndpoint& endpoint);

    // How many feature reports were sent to it and read from it.
    uint64_t FeatureSets() const { return m_featureSets; }
    uint64_t FeatureGets() const { return m_featureGets; }

private:
    bool GetDescriptor(const ControlRequest& request, ControlEndpoint& endpoint);
    bool GetFeature(const ControlRequest& request, ControlEndpoint& endpoint);
    bool SetFeature(const ControlRequest& request, ControlEndpoint& endpoint);

    EmulatedDevice& m_device;
    std::vector<uint8_t> m_descriptor;
    std::atomic<uint64_t> m_featureSets = 0;
    std::atomic<uint64_t> m_featureGets = 0;
};

}  // namespace korvane::emu
