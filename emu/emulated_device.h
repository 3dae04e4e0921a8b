// One device on the emulated HID bus.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emu/devices_conf.h"

namespace korvane::emu {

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
    virtual int GetFeature(std::span<uint8_t> report);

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
