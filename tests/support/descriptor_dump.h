// A readable account of a report descriptor: its items, one a line, and
// what the parser makes of them (each top-level collection's summary, link
// collections and capabilities with every field), or why it refuses them.
// Descriptor fixtures keep it beside their bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane::testing {

std::string DescribeDescriptor(std::span<const uint8_t> descriptor);

// The fixture folder's descriptors: NAME.bin, with NAME.caps beside it.
std::string DescriptorFixtureFolder();
std::vector<std::string> DescriptorFixtureNames();
std::vector<uint8_t> DescriptorFixture(const std::string& name);

}  // namespace korvane::testing
