// Keeps an emulated digitizer's state in the machine folder: its flash as a
// plain 64 KiB image (byte at offset A = flash address A) and the rest in a
// small text file beside it. Every save replaces a file whole, so a run
// killed at any point leaves either the old or the new state.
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
    std::vector<uint8_t> flash;  // kFlashSize bytes
};

class DeviceStateStore {
public:
    DeviceStateStore(std::string directory, std::string stem);

    std::string FlashPath() const;
    std::string StatePath() const;

    // False with an empty error when nothing is saved yet.
    bool Load(TarvoState& state, std::string& error) const;
    bool Save(const TarvoState& state, std::string& error) const;

private:
    std::string m_directory;
    std::string m_stem;
};

// Writes data to path through a temporary file and a rename.
bool ReplaceFile(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace korvane::emu
