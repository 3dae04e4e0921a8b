// How an interface path names one top-level collection of a device.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// "&colNN" (NN from 01, in descriptor order) when the device has two or more
// top-level collections; nothing when it has one.
std::string CollectionSuffix(size_t collection, size_t collectionCount);

}  // namespace korvane
