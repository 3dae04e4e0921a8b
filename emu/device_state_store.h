// Keeps an emulated digitizer's state in the machine folder: its flash as a
// plain 64 KiB image (byte at offset A = flash address A) and the rest in a
// small text file beside it. The text file is replaced whole (written aside
// under a name of its own, then renamed); the flash image is written in
// place, block by block as the device programs it. So a run killed at any
// point leaves what a power cut would: the old text file or the new one,
// and a flash whose every block is either old or new.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/devices_conf.h"
#include "image/version_marks.h"

namespace korvane::emu {

// What the text file holds.
struct TarvoFlags {
    DeviceMode mode = DeviceMode::Firmware;        // what runs
    DeviceMode enumerated = DeviceMode::Firmware;  // whose descriptor it enumerated with
    bool unlocked = false;
    bool updateComplete = true;  // the last update's closing record was verified
    uint16_t version = 0;        // the version number it enumerated with
};

struct TarvoState : TarvoFlags {
    std::vector<uint8_t> flash;  // kFlashSize bytes
};

// The most a state file holds: a few short lines.
inline constexpr size_t kMaxStateFileBytes = 4096;

class DeviceStateStore {
public:
    DeviceStateStore(std::string directory, std::string stem);

    std::string FlashPath() const;
    std::string StatePath() const;

    enum class Found { Saved, Nothing, Refused };
    // Saved: state filled. Nothing: no state file, a device new to the
    // folder (a flash alone is a first use cut short). Refused: a state
    // without its flash, or a file that is
    // not what korvane saves (not a regular file, too large, of the wrong
    // size, empty, unreadable, a key twice), with "FILE[:LINE]: reason" in
    // error.
    Found Load(TarvoState& state, std::string& error) const;
    // Removes what a run killed while saving left under our temporary
    // names; only the run that holds the folder's lock may.
    void RemoveLeftovers() const;
    // Everything, for a device new to the folder: the flash image and then
    // the text file, each written whole, so that a first use cut short
    // leaves at most a flash without a state.
    bool Create(const TarvoState& state, std::string& error) const;
    // The text file only.
    bool SaveState(const TarvoState& state, std::string& error) const;
    // Flash bytes [first, first + length) in place.
    bool SaveFlashRange(const TarvoState& state, uint32_t first, uint32_t length, std::string& error) const;

private:
    bool ParseState(const std::string& text, TarvoState& state, std::string& error) const;

    std::string m_directory;
    std::string m_stem;
};

}  // namespace korvane::emu
