// Report-descriptor parsing: turns the bytes a device supplies into the
// capability records of each of its top-level collections.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/bus/hid_types.h"

namespace korvane {

struct ReportDescriptorParse {
    // One entry per top-level collection, in descriptor order.
    std::vector<HidCollectionCaps> Collections;
    // The bytes each feature report holds, its report ID byte included, by
    // report ID over the whole descriptor (as the kernel counts a device's
    // reports); 0 for an ID the descriptor declares no feature report for.
    std::array<uint16_t, 256> FeatureReportLengths{};
    // Empty when the descriptor was accepted; otherwise why it was refused
    // (then Collections is empty).
    std::string Error;
    // Where the item it was refused at starts; nothing when no single item
    // is to blame (an empty descriptor, a collection left open).
    std::optional<size_t> ErrorOffset;

    bool Ok() const { return Error.empty(); }
    // For the user: "report descriptor refused at offset 14: main item
    // outside any collection".
    std::string RefusalText() const;
};

// Never crashes, hangs or reads out of bounds, whatever the input.
ReportDescriptorParse ParseReportDescriptor(std::span<const uint8_t> descriptor);

// One top-level collection's capabilities, as a bus hands them out. Nothing
// when the descriptor is refused (then refusal says why, as RefusalText
// does) or has no such collection (then refusal is empty).
std::optional<HidCollectionCaps> ParseCollection(std::span<const uint8_t> descriptor, size_t collection,
                                                 std::string& refusal);

}  // namespace korvane
