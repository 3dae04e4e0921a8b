// Keeps an emulated digitizer's state in the machine folder: its flash as a
// plain 64 KiB image (byte at offset A = flash address A) and the rest in a
// small text file beside it. The text file is replaced whole; flash bytes
// are written in place, as the device programs them, so a run killed at any
// point leaves what a power cut would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/devices_conf.h"

namespace korvane::emu {

struct TarvoState {
    DeviceMode mode = DeviceMode::Firmware;  // what runs
    DeviceMode enumerated = DeviceMode::Firmware;  // whose descriptor it enumerated with
    bool unlocked = false;
    bool updateComplete = true;  // the last update's closing record was verified
    uint16_t version = 0;        // the version number it enumerated with
    std::vector<uint8_t> flash;  // kFlashSize bytes
};

class DeviceStateStore {
public:
    DeviceStateStore(std::string directory, std::string stem);

    std::string FlashPath() const;
    std::string StatePath() const;

    // False with an empty error when nothing is saved yet.
    bool Load(TarvoState& state, std::string& error) const;
    // Everything: the flash image and the text file.
    bool Save(const TarvoState& state, std::string& error) const;
    // The text file only.
    bool SaveState(const TarvoState& state, std::string& error) const;
    // Flash bytes [first, first + length) in place.
    bool SaveFlashRange(const TarvoState& state, uint32_t first, uint32_t length, std::string& error) const;

private:
    std::string m_directory;
    std::string m_stem;
};

// Writes data to path through a temporary file and a rename.
bool ReplaceFile(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace korvane::emu
