// One device on the emulated HID bus, with the faults its config injects.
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
    // value.
    int SetFeature(std::span<const uint8_t> report);
    // Fills the report whose ID is in byte 0 and sets its length, ID byte
    // included; like a device, it never learns the caller's buffer size.
    int GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length);

    // Counts the times the device dropped off the bus and enumerated again;
    // handles opened before no longer reach it.
    uint64_t Generation() const { return m_generation; }
    // False once it has disappeared for good (until the next run).
    bool Present() const { return m_present; }
    // The first reason its state could not be saved, or nothing; a device
    // that keeps no state has none.
    virtual std::string StorageProblem() const { return ""; }

protected:
    // A device that knows no feature report stalls, as USB does.
    virtual int OnSetFeature(std::span<const uint8_t> report);
    virtual int OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length);
    // It has just dropped off the bus, as if unplugged: when it comes back
    // it starts afresh.
    virtual void OnDisappear() {}
    void Reenumerate() { ++m_generation; }

private:
    // Counts a request; false when the device has gone by now.
    bool CountRequest();
    // Unplugs it once it has taken the requests its fault allows.
    void UnplugIfDue();

    EmulatedDeviceConfig m_config;
    uint64_t m_generation = 0;
    bool m_present = true;
    int m_requests = 0;
    int m_sends = 0;
    int m_reads = 0;
};

}  // namespace korvane::emu
