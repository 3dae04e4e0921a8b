#include "emu/usb_hid_interface.h"

#include <algorithm>

namespace korvane::emu {

namespace {

constexpr uint16_t kHidClassVersion = 0x0111;  // bcdHID 1.11

std::span<const uint8_t> AtMost(std::span<const uint8_t> data, uint16_t length) {
    return data.first(std::min<size_t>(data.size(), length));
}

}  // namespace

std::array<uint8_t, 9> HidClassDescriptor(size_t reportDescriptorLength) {
    return {9,
            kHidDescriptorType,
            static_cast<uint8_t>(kHidClassVersion & 0xFF),
            static_cast<uint8_t>(kHidClassVersion >> 8),
            0,  // bCountryCode: none
            1,  // bNumDescriptors: the report descriptor
            kHidReportDescriptorType,
            static_cast<uint8_t>(reportDescriptorLength & 0xFF),
            static_cast<uint8_t>((reportDescriptorLength >> 8) & 0xFF)};
}

bool UsbHidInterface::Answer(const ControlRequest& request, ControlEndpoint& endpoint) {
    // The interface is the function's only one.
    if (request.index != 0) return endpoint.Stall();
    switch (request.requestType) {
        case kUsbRequestTypeStandardInterfaceIn:
            if (request.request == kUsbRequestGetDescriptor) return GetDescriptor(request, endpoint);
            break;
        case kUsbRequestTypeClassInterfaceIn:
            if (request.request == kHidRequestGetReport) return GetFeature(request, endpoint);
            break;
        case kUsbRequestTypeClassInterfaceOut:
            if (request.request == kHidRequestSetReport) return SetFeature(request, endpoint);
            // The host's HID driver asks for no repeats of unchanged input
            // reports before it reads the report descriptor.
            if (request.request == kHidRequestSetIdle && request.length == 0) return endpoint.Acknowledge();
            break;
        default: break;
    }
    return endpoint.Stall();
}

bool UsbHidInterface::GetDescriptor(const ControlRequest& request, ControlEndpoint& endpoint) {
    switch (request.value >> 8) {
        case kHidReportDescriptorType: return endpoint.Send(AtMost(m_descriptor, request.length));
        case kHidDescriptorType: {
            const std::array<uint8_t, 9> hid = HidClassDescriptor(m_descriptor.size());
            return endpoint.Send(AtMost(hid, request.length));
        }
        default: return endpoint.Stall();
    }
}

bool UsbHidInterface::GetFeature(const ControlRequest& request, ControlEndpoint& endpoint) {
    // Only feature reports are exchanged; a device stalls on the rest.
    if ((request.value >> 8) != kHidFeatureReportType) return endpoint.Stall();
    ++m_featureGets;
    const uint8_t id = request.value & 0xFF;
    std::array<uint8_t, kMaxFeatureReport> report{};
    report[0] = id;
    size_t length = 0;
    if (m_device.GetFeature(report, length) != 0) return endpoint.Stall();
    length = std::min(length, report.size());
    // On the wire a report leads with its ID only when it has one.
    const std::span<const uint8_t> data = id == 0 && length > 0
                                              ? std::span<const uint8_t>(report).subspan(1, length - 1)
                                              : std::span<const uint8_t>(report).first(length);
    return endpoint.Send(AtMost(data, request.length));
}

bool UsbHidInterface::SetFeature(const ControlRequest& request, ControlEndpoint& endpoint) {
    if ((request.value >> 8) != kHidFeatureReportType) return endpoint.Stall();
    ++m_featureSets;
    const uint8_t id = request.value & 0xFF;
    if (m_device.NextSendFails()) {
        // Refused in its data stage: once a device has taken a transfer's
        // data, the host has its acknowledgement.
        const std::array<uint8_t, 1> idOnly = {id};
        static_cast<void>(m_device.SetFeature(idOnly));
        return endpoint.Stall();
    }
    std::array<uint8_t, kMaxFeatureReport> report{};
    const size_t offset = id == 0 ? 1 : 0;  // an unnumbered report comes without its 0
    // Longer than any report it has.
    if (request.length > report.size() - offset) return endpoint.Stall();
    size_t got = 0;
    if (!endpoint.Receive(std::span<uint8_t>(report).subspan(offset, request.length), got)) return false;
    // Taken on the bus, whatever the device makes of it: what it refuses
    // now shows in its answers.
    static_cast<void>(m_device.SetFeature(std::span<const uint8_t>(report).first(offset + got)));
    return true;
}

}  // namespace korvane::emu
