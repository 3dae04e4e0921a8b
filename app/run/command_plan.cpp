#include "app/run/command_plan.h"

#include "flash/flash_timing.h"
#include "flash/work_plan.h"

namespace korvane {

std::vector<std::vector<PhaseWork>> PlanOf(const CommandLine& line) {
    switch (line.command) {
        case CliCommand::Update:
            if (!line.verifyAfterUpdate) return {UpdatePlan()};
            // The device is back when two looks in a row find it.
            return {UpdatePlan(), {{Phase::AwaitingDevice, 2 * kComeBackPollMs}}, VerifyPlan()};
        case CliCommand::Verify: return {VerifyPlan()};
        default: return {};
    }
}

}  // namespace korvane
