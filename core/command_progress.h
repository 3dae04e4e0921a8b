// One percentage for a whole command, however many stages and procedures it
// runs through: each stage weighs what it is expected to take, so the share
// moves as the time does, only forward, and reaches 100 only when the
// command has achieved its outcome. Every front end that draws progress
// keeps one, fed with what the commands tell the dialog port.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/dialog_port.h"

namespace korvane {

// The stage as every front end names it: "writing the firmware".
const char* PhaseName(Phase phase);

class CommandProgress {
public:
    // The command's pieces of work in order (an update, the device's return,
    // a verify), each with the stages it is expected to go through. None:
    // the command shows no progress of its own.
    explicit CommandProgress(std::vector<std::vector<PhaseWork>> pieces = {});

    // Whether the command was planned at all.
    bool Planned() const { return !m_stages.empty(); }

    // A stage begins: the next one of its kind in the plan. Stages of the
    // plan passed over were not needed, and count as done.
    void BeginPhase(Phase phase);
    // The stages still to come in the piece under way, as its procedure now
    // knows them; what is done so far stays done.
    void PlanPhases(std::span<const PhaseWork> rest);
    // The stage under way has come `done` of `total`.
    void Advance(int done, int total);
    // The piece under way has shown its closing line. Achieved, its stages
    // are done; the last piece achieved completes the command.
    void EndPiece(bool achieved);

    // 0 to 100, rounded down; 100 only once the command is complete.
    int Percent() const;
    // The stage under way, as last begun; nothing before the first and
    // after a piece has ended.
    std::optional<Phase> CurrentPhase() const { return m_phase; }

private:
    struct Stage {
        PhaseWork work;
        size_t piece;
        double from;  // its share of the command: where it starts and ends, 0 to 1
        double to;
    };
    // Shares [from, 1] out among the stages from `first` on, by their times.
    void Spread(size_t first, double from);

    std::vector<Stage> m_stages;
    size_t m_pieces = 0;
    size_t m_piece = 0;               // the piece under way
    size_t m_next = 0;                // the first stage not yet begun
    std::optional<size_t> m_current;  // the stage under way, where the plan has it
    std::optional<Phase> m_phase;
    double m_position = 0;  // how far the command has come, 0 to 1
    bool m_complete = false;
};

}  // namespace korvane
