// devices.conf: the description of an emulated HID bus and its devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::emu {

enum class DeviceModelKind { Tarvo, Plain };
enum class DeviceMode { Firmware, Bootloader };

struct EmulatedDeviceConfig {
    int line = 0;  // where its section starts, for messages
    int index = -1;
    std::string path;
    std::vector<uint8_t> descriptor;  // empty: the model's own
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    std::string manufacturer;
    std::string productString;
    DeviceModelKind model = DeviceModelKind::Plain;
    std::string state;  // file stem of its saved state in the machine folder

    // The digitizer's state on first use.
    DeviceMode mode = DeviceMode::Firmware;
    char blVersion = '$';

    // Faults to inject.
    bool failPath = false;      // its path cannot be read: a gap in the enumeration
    bool failOpen = false;      // opening it fails
    int failPreparsedCall = 0;  // the Nth request for its capabilities fails; 0 never
    bool failPreparsedAlways = false;
};

struct DevicesConfig {
    bool failEnumeration = false;
    std::vector<EmulatedDeviceConfig> devices;
};

// The Tarvo digitizer a new machine folder starts with.
std::string DefaultDevicesConf();

// Refuses a malformed file with "FILE:LINE: reason" in error.
std::optional<DevicesConfig> ParseDevicesConf(const std::string& text, const std::string& fileName,
                                              std::string& error);

}  // namespace korvane::emu
