// The report descriptors the emulated Tarvo digitizer enumerates with.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane::emu {

// Running its firmware: the pen collection (Digitizers page, Pen) with its
// pen input report and the feature reports of the flash protocol.
const std::vector<uint8_t>& TarvoFirmwareDescriptor();

// Running its bootloader: one vendor-page collection with usage 2 carrying
// only the request and answer reports.
const std::vector<uint8_t>& TarvoBootloaderDescriptor();

}  // namespace korvane::emu
