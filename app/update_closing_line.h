// The one line that tells the user how an update ended and what to do next.
#pragma once

#include <string>

#include "flash/update_procedure.h"

namespace korvane {

std::string UpdateClosingLine(const UpdateOutcome& outcome);

}  // namespace korvane
