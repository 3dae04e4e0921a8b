// Small report descriptors and plain devices on an emulated bus, for the
// tests of discovery, the capability report and the flash commands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "emu/devices_conf.h"
#include "emu/emulated_hid_bus.h"

namespace korvane::testing {

// A mouse-like collection: Generic Desktop / Mouse, two buttons, X and Y.
inline std::vector<uint8_t> MouseCollection() {
    return {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00, 0x25,
            0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30,
            0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0};
}

// A collection with the given usage page (two bytes) and usage, one feature byte.
inline std::vector<uint8_t> SimpleCollection(uint16_t page, uint8_t usage) {
    return {0x06,
            static_cast<uint8_t>(page & 0xFF),
            static_cast<uint8_t>(page >> 8),
            0x09,
            usage,
            0xA1,
            0x01,
            0x09,
            0x01,
            0x15,
            0x00,
            0x26,
            0xFF,
            0x00,
            0x75,
            0x08,
            0x95,
            0x01,
            0xB1,
            0x02,
            0xC0};
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline emu::EmulatedDeviceConfig PlainDevice(int index, const std::string& path, std::vector<uint8_t> descriptor,
                                             uint16_t version = 0x2309) {
    emu::EmulatedDeviceConfig config;
    config.index = index;
    config.path = path;
    config.descriptor = std::move(descriptor);
    config.vendor = 0x2A94;
    config.product = 0x5241;
    config.version = version;
    config.manufacturer = "Tarvo";
    config.productString = "Pen";
    config.state = "device" + std::to_string(index);
    return config;
}

inline std::unique_ptr<emu::EmulatedHidBus> BusOf(std::vector<emu::EmulatedDeviceConfig> configs,
                                                  bool failEnumeration = false) {
    std::vector<std::unique_ptr<emu::EmulatedDevice>> devices;
    for (auto& c : configs) devices.push_back(std::make_unique<emu::EmulatedDevice>(std::move(c)));
    return std::make_unique<emu::EmulatedHidBus>(failEnumeration, std::move(devices));
}

}  // namespace korvane::testing
