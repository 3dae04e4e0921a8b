// FW_Version.ini: the one-line record of the device's firmware version that
// a plain start leaves in the current directory.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

inline constexpr const char* kFwVersionFileName = "FW_Version.ini";

// "FW Ver. 0x%x " with no line end.
std::string FwVersionText(uint32_t version);

// Replaces the file: removes what stands at the path (a planted symlink is
// removed, never followed) and creates it anew; where the folder does not
// let it be removed, a plain file there is rewritten in place. On failure
// returns false with "PATH: reason" in error; nothing is written then.
bool WriteFwVersionFile(const std::string& path, uint32_t version, std::string& error);

}  // namespace korvane
