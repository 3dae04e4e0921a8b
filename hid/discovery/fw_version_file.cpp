/*
 * Turns a version number into the record's text and hands it to the fresh-file writer, whose
 * result and error pass to the caller unchanged.
 */
#include "hid/discovery/fw_version_file.h"

#include <cstdio>

#include "core/system_texts.h"
#include "platform/fresh_file.h"

namespace korvane {

std::string FwVersionText(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, system_text::kFwVersionFileFormat, version);
    return text;
}

bool WriteFwVersionFile(const std::string& path, uint32_t version, std::string& error) {
    return WriteFreshFile(path, FwVersionText(version), error);
}

}  // namespace korvane
