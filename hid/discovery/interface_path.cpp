/*
 * Counts a device's interfaces from its parsed report descriptor and builds the suffix that tells
 * them apart; indexes start at 0, so collection 1 of 3 gives &col02.
 */
#include "hid/discovery/interface_path.h"

#include <cstdio>

#include "hid/descriptor/report_descriptor.h"

namespace korvane {

size_t InterfaceCount(std::span<const uint8_t> descriptor) {
    const ReportDescriptorParse parsed = ParseReportDescriptor(descriptor);
    return parsed.Ok() ? parsed.Collections.size() : 1;
}

std::string CollectionSuffix(size_t collection, size_t collectionCount) {
    if (collectionCount < 2) return "";
    char text[32];
    std::snprintf(text, sizeof text, "&col%02zu", collection + 1);
    return text;
}

}  // namespace korvane
