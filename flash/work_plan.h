// The stages of the update and of verify, each with the time it is expected
// to take: the sum of the protocol's own waits there, which are nearly all
// of it. A front end weighs its progress by them.
#pragma once

#include <vector>

#include "core/dialog_port.h"

namespace korvane {

// The whole update as planned before the device has told its versions:
// both images written.
std::vector<PhaseWork> UpdatePlan();
// The update's stages once the bootloader has told its version, from the
// erase on: what the versions call for.
std::vector<PhaseWork> UpdatePlanAfterVersions(bool bootloader, bool firmware);
std::vector<PhaseWork> VerifyPlan();

}  // namespace korvane
