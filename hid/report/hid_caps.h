// Reading capability records out of a collection's preparsed data, with the
// caller's array bounding what is copied.
#pragma once

#include <cstdint>
#include <span>

#include "hid/bus/hid_types.h"

namespace korvane {

// The count field of caps for one kind of capability.
uint16_t& ButtonCapsCount(HIDP_CAPS& caps, HidReportType type);
uint16_t& ValueCapsCount(HIDP_CAPS& caps, HidReportType type);

// Copies at most out.size() entries and returns how many were copied.
uint16_t GetButtonCaps(HidReportType type, std::span<HIDP_BUTTON_CAPS> out, const HidCollectionCaps& preparsed);
uint16_t GetValueCaps(HidReportType type, std::span<HIDP_VALUE_CAPS> out, const HidCollectionCaps& preparsed);

}  // namespace korvane
