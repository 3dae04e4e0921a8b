#include "emu/emulated_device.h"

#include <cerrno>

namespace korvane::emu {

int EmulatedDevice::SetFeature(std::span<const uint8_t>) { return EPIPE; }
int EmulatedDevice::GetFeature(std::array<uint8_t, kMaxFeatureReport>&, size_t&) { return EPIPE; }

}  // namespace korvane::emu
