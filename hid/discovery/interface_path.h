// How an interface path names one top-level collection of a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

// How many interfaces a device with this report descriptor presents: one
// per top-level collection; one, whose capabilities cannot be read, when
// the descriptor cannot be parsed.
size_t InterfaceCount(std::span<const uint8_t> descriptor);

// "&colNN" (NN from 01, in descriptor order) when the device has two or more
// top-level collections; nothing when it has one.
std::string CollectionSuffix(size_t collection, size_t collectionCount);

}  // namespace korvane
