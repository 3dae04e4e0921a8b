// A top-level collection's capabilities as the platform's HID parser gives
// them (Windows): HidP_GetCaps, then every button, value and link-collection
// array it announces, copied into our records.
#pragma once

#include <optional>

#include "hid/bus/hid_types.h"

struct _HIDP_PREPARSED_DATA;  // the platform's preparsed data, kept opaque here

namespace korvane {

// Nothing when the platform refuses the preparsed data.
std::optional<HidCollectionCaps> ReadPreparsedCaps(_HIDP_PREPARSED_DATA* preparsed);

}  // namespace korvane
