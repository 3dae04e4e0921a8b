// devices.conf: the description of an emulated HID bus and its devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::emu {

enum class DeviceModelKind { Tarvo, Plain, Replay };
enum class ReplayOrder { Strict, Loose };
enum class DeviceMode { Firmware, Bootloader };

// The bus a device claims when it is hosted on the kernel's uhid; the values
// are the kernel's BUS_* numbers.
enum class HidBusType : uint16_t { Usb = 0x03, Bluetooth = 0x05, Virtual = 0x06, I2c = 0x18 };

// When a fault strikes: at the Nth event, or at every one.
struct FaultAt {
    int nth = 0;  // 0: never
    bool always = false;
    bool Hits(int count) const { return always || (nth != 0 && count == nth); }
};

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

    // Its identity when hosted on the kernel's uhid. The name defaults to an
    // I2C-style "TARV0001:00 VVVV:PPPP" for a Tarvo device, else to its
    // manufacturer and product strings.
    std::string hidName;
    HidBusType hidBus = HidBusType::Virtual;
    // Its serial number there (the kernel's HID_UNIQ), empty by default. On
    // Windows the interface path is built from it, so a device marker in
    // the serial reaches discovery there as a real device's hardware ID does.
    std::string hidSerial;

    // A replay device: the trace it answers from (relative to the machine
    // folder unless absolute) and how requests are matched to it.
    std::string trace;
    ReplayOrder order = ReplayOrder::Strict;

    // The digitizer's state on first use.
    DeviceMode mode = DeviceMode::Firmware;
    char blVersion = '$';

    // Faults to inject; request counts start at 1 in each run.
    bool failPath = false;   // its path cannot be read: a gap in the enumeration
    bool failOpen = false;   // opening it fails for lack of permission
    FaultAt failPreparsed;   // a request for its capabilities fails
    FaultAt failSend;        // a feature report sent to it fails
    FaultAt failRead;        // a feature report read from it fails
    FaultAt rejectAnswer;    // an answer it gives is garbled, so never accepted
    FaultAt shortAnswer;     // an answer it gives is one byte short
    int disappearAfter = 0;  // it drops off the bus after this many requests; 0 never
    int stallAfter = 0;      // from this request on it answers nothing, as a hung firmware; 0 never
};

struct DevicesConfig {
    bool failEnumeration = false;
    std::vector<EmulatedDeviceConfig> devices;
};

// What the kernel would call such a device: an I2C digitizer is named after
// its ACPI client and IDs, a USB device after its strings ("HID vvvv:pppp"
// when it has none).
std::string DefaultHidName(const EmulatedDeviceConfig& device);

// The Tarvo digitizer a new machine folder starts with.
std::string DefaultDevicesConf();

// Refuses a malformed file with "FILE:LINE: reason" in error: the whole file
// is checked, including that no two devices' interfaces share an index or a
// path and that discovery can reach each one, before anything is made of it.
// '#' begins a comment at the start of a line or after a blank; a value in
// double quotes keeps blanks and " #".
std::optional<DevicesConfig> ParseDevicesConf(const std::string& text, const std::string& fileName, std::string& error);

}  // namespace korvane::emu
