// One percentage for a whole command: weighed by the stages' times, only
// forward, and 100 only once the command has achieved its outcome.
#include "core/command_progress.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const std::vector<PhaseWork> kUpdate = {{Phase::StartingBootloader, 100}, {Phase::Erasing, 1000},
                                        {Phase::WritingBootloader, 400},  {Phase::WritingFirmware, 8000},
                                        {Phase::MarkingComplete, 100},    {Phase::Restarting, 400}};
const std::vector<PhaseWork> kComeBack = {{Phase::AwaitingDevice, 1000}};
const std::vector<PhaseWork> kVerify = {
    {Phase::StartingBootloader, 100}, {Phase::Verifying, 3500}, {Phase::Restarting, 400}};

TEST(CommandProgress, MovesWithTheTimeEachStageTakes) {
    CommandProgress progress({kUpdate});
    EXPECT_EQ(progress.Percent(), 0);
    progress.BeginPhase(Phase::StartingBootloader);
    progress.BeginPhase(Phase::Erasing);
    EXPECT_EQ(progress.Percent(), 1);
    progress.Advance(1, 2);
    EXPECT_EQ(progress.Percent(), 6);
    progress.BeginPhase(Phase::WritingBootloader);
    EXPECT_EQ(progress.Percent(), 11);
    progress.BeginPhase(Phase::WritingFirmware);
    progress.Advance(400, 800);
    EXPECT_EQ(progress.Percent(), 55);
    EXPECT_EQ(progress.CurrentPhase(), Phase::WritingFirmware);
}

// A stage the command turned out not to need is passed over; the bar never
// goes back, not for a count that shrinks, nor for a stage met again.
TEST(CommandProgress, OnlyMovesForward) {
    CommandProgress progress({kUpdate});
    progress.BeginPhase(Phase::WritingFirmware);
    EXPECT_EQ(progress.Percent(), 15);
    progress.Advance(700, 800);
    const int reached = progress.Percent();
    progress.Advance(100, 800);
    EXPECT_EQ(progress.Percent(), reached);
    progress.BeginPhase(Phase::Erasing);  // not in the plan from here on
    EXPECT_EQ(progress.Percent(), reached);
    EXPECT_EQ(progress.CurrentPhase(), Phase::Erasing);
    progress.Advance(1, 1);
    EXPECT_EQ(progress.Percent(), reached);
}

// Once the procedure knows what it will do, the rest of the bar is shared
// out among the stages still to come, from where it stands.
TEST(CommandProgress, ARevisedPlanSharesOutWhatIsLeft) {
    CommandProgress progress({kUpdate, kComeBack, kVerify});
    progress.BeginPhase(Phase::StartingBootloader);
    progress.Advance(1, 1);
    const int start = progress.Percent();
    // Nothing to write: the erase of no sector and the restart.
    const std::vector<PhaseWork> rest = {{Phase::Erasing, 150}, {Phase::Restarting, 400}};
    progress.PlanPhases(rest);
    EXPECT_EQ(progress.Percent(), start);
    progress.BeginPhase(Phase::Restarting);
    progress.EndPiece(true);
    // The update's share ends where the verify's begins; it now weighs its
    // 550 ms of the 6,100 left.
    const int updated = progress.Percent();
    EXPECT_NEAR(updated, start + (100 - start) * 550 / 5550, 1);
    progress.BeginPhase(Phase::AwaitingDevice);
    progress.BeginPhase(Phase::StartingBootloader);
    EXPECT_GT(progress.Percent(), updated);
    progress.BeginPhase(Phase::Verifying);
    progress.Advance(769, 769);
    EXPECT_LT(progress.Percent(), 100);
    progress.BeginPhase(Phase::Restarting);
    progress.EndPiece(true);
    EXPECT_EQ(progress.Percent(), 100);
}

// 100 is the command's outcome achieved: not a full count, not a piece of
// it, not a failed end.
TEST(CommandProgress, ReachesAHundredOnlyWhenTheCommandAchievedItsOutcome) {
    struct Case {
        const char* name;
        std::vector<std::vector<PhaseWork>> plan;
        std::vector<bool> outcomes;  // of the update, then of its verify
        int percent;
    };
    const std::vector<Case> cases = {
        {"an update that completed", {kUpdate}, {true}, 100},
        {"an update that did not", {kUpdate}, {false}, 99},
        {"an update that completed, its verify yet to come", {kUpdate, kComeBack, kVerify}, {true}, 66},
        {"an update and its verify", {kUpdate, kComeBack, kVerify}, {true, true}, 100},
        {"an update whose verify failed", {kUpdate, kComeBack, kVerify}, {true, false}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandProgress progress(c.plan);
        progress.BeginPhase(Phase::WritingFirmware);
        progress.Advance(800, 800);
        progress.BeginPhase(Phase::Restarting);
        progress.Advance(1, 1);
        for (size_t i = 0; i < c.outcomes.size(); ++i) {
            if (i > 0) {
                progress.BeginPhase(Phase::Verifying);
                progress.Advance(769, 769);
                progress.BeginPhase(Phase::Restarting);
                progress.Advance(1, 1);
            }
            progress.EndPiece(c.outcomes[i]);
            EXPECT_FALSE(progress.CurrentPhase());
        }
        EXPECT_EQ(progress.Percent(), c.percent);
    }
}

TEST(CommandProgress, ACommandWithoutAPlanShowsNone) {
    CommandProgress progress;
    EXPECT_FALSE(progress.Planned());
    progress.BeginPhase(Phase::Restarting);
    progress.PlanPhases(kVerify);
    progress.Advance(1, 1);
    progress.EndPiece(true);
    EXPECT_EQ(progress.Percent(), 0);
}

}  // namespace
}  // namespace korvane
