/*
 * Builds the suffix that numbers a collection; index 0 of 2 gives &col01.
 */
#include "hid/interface_path.h"

#include <cstdio>

namespace korvane {

std::string CollectionSuffix(size_t collection, size_t collectionCount) {
    if (collectionCount < 2) return "";
    char text[32];
    std::snprintf(text, sizeof text, "&col%02zu", collection + 1);
    return text;
}

}  // namespace korvane
