// One device on the emulated HID bus.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emu/devices_conf.h"

namespace korvane::emu {

inline constexpr size_t kMaxFeatureReport = 256;

class EmulatedDevice {
public:
    explicit EmulatedDevice(EmulatedDeviceConfig config) : m_config(std::move(config)) {}
    virtual ~EmulatedDevice() = default;

    const EmulatedDeviceConfig& Config() const { return m_config; }

    // The descriptor it enumerates with now.
    virtual const std::vector<uint8_t>& ReportDescriptor() const { return m_config.descriptor; }
    virtual uint16_t VersionNumber() const { return m_config.version; }

    // Feature reports, byte 0 the report ID. 0 on success, else an errno
    // value. A device that knows no feature report stalls, as USB does.
    virtual int SetFeature(std::span<const uint8_t> report);
    // Fills the report whose ID is in byte 0 and sets its length, ID byte
    // included; like a device, it never learns the caller's buffer size.
    virtual int GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length);

    // Counts the times the device dropped off the bus; handles opened
    // before a drop no longer reach it.
    uint64_t Generation() const { return m_generation; }

protected:
    void Reenumerate() { ++m_generation; }

private:
    EmulatedDeviceConfig m_config;
    uint64_t m_generation = 0;
};

}  // namespace korvane::emu
