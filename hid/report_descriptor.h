// Report-descriptor parsing: turns the bytes a device supplies into the
// capability records of each of its top-level collections.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_types.h"

namespace korvane {

struct ReportDescriptorParse {
    // One entry per top-level collection, in descriptor order.
    std::vector<HidCollectionCaps> Collections;
    // Empty when the descriptor was accepted; otherwise why it was refused
    // (then Collections is empty).
    std::string Error;

    bool Ok() const { return Error.empty(); }
};

// Never crashes, hangs or reads out of bounds, whatever the input.
ReportDescriptorParse ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace korvane
