#include "emu/emulated_device.h"

#include <cerrno>

namespace korvane::emu {

int EmulatedDevice::SetFeature(std::span<const uint8_t>) { return EPIPE; }
int EmulatedDevice::GetFeature(std::span<uint8_t>) { return EPIPE; }

}  // namespace korvane::emu
