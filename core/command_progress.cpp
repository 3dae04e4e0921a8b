/*
 * Turns a command's planned stages, weighted by their expected times, into one position between 0
 * and 1. The constructor lays the stages out in one flat list; BeginPhase, Advance and EndPiece
 * then move through it, while PlanPhases swaps in better estimates midway. m_next splits the list:
 * stages before it keep their start, those from it on may still be replaced and spread again.
 */
#include "core/command_progress.h"

#include <algorithm>
#include <cmath>

namespace korvane {

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::StartingBootloader: return "starting the bootloader";
        case Phase::Erasing: return "erasing the flash";
        case Phase::WritingBootloader: return "writing the bootloader";
        case Phase::WritingFirmware: return "writing the firmware";
        case Phase::MarkingComplete: return "marking the update complete";
        case Phase::Verifying: return "verifying the firmware";
        case Phase::Restarting: return "restarting the device";
        case Phase::AwaitingDevice: return "waiting for the device to come back";
    }
    return "";
}

CommandProgress::CommandProgress(std::vector<std::vector<PhaseWork>> pieces) : m_pieces(pieces.size()) {
    for (size_t p = 0; p < pieces.size(); ++p) {
        for (const PhaseWork& work : pieces[p]) m_stages.push_back({work, p, 0, 0});
    }
    Spread(0, 0);
}

// Stages of 1000 and 3000 ms spread from 0.2 get 0.2 to 0.4 and 0.4 to 1. With no time in total,
// each starts and ends at `from`.
void CommandProgress::Spread(size_t first, double from) {
    double total = 0;
    for (size_t i = first; i < m_stages.size(); ++i) total += m_stages[i].work.milliseconds;
    double at = from;
    for (size_t i = first; i < m_stages.size(); ++i) {
        m_stages[i].from = at;
        if (total > 0) at += (1 - from) * m_stages[i].work.milliseconds / total;
        m_stages[i].to = at;
    }
}

// A phase not found from m_next on is still reported by CurrentPhase, but has no current stage, so
// Advance does nothing for it.
void CommandProgress::BeginPhase(Phase phase) {
    m_phase = phase;
    m_current.reset();
    for (size_t i = m_next; i < m_stages.size(); ++i) {
        if (m_stages[i].work.phase != phase) continue;
        m_current = i;
        m_next = i + 1;
        m_piece = m_stages[i].piece;
        m_position = std::max(m_position, m_stages[i].from);
        return;
    }
}

void CommandProgress::PlanPhases(std::span<const PhaseWork> rest) {
    if (!Planned()) return;
    // The piece's stages not yet begun give way to the new ones.
    auto first = m_stages.begin() + static_cast<std::ptrdiff_t>(m_next);
    auto end = std::find_if(first, m_stages.end(), [&](const Stage& s) { return s.piece != m_piece; });
    first = m_stages.erase(first, end);
    // m_current lies before m_next, so its index survives the erase and the insert.
    std::vector<Stage> added;
    for (const PhaseWork& work : rest) added.push_back({work, m_piece, 0, 0});
    m_stages.insert(first, added.begin(), added.end());
    // The stage under way ends where the command stands now.
    if (m_current) m_stages[*m_current].to = m_position;
    Spread(m_next, m_position);
}

void CommandProgress::Advance(int done, int total) {
    if (!m_current || total <= 0) return;
    const Stage& stage = m_stages[*m_current];
    const double share = std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
    // The maximum keeps a smaller count, told late, from moving the bar back.
    m_position = std::max(m_position, stage.from + (stage.to - stage.from) * share);
}

void CommandProgress::EndPiece(bool achieved) {
    m_phase.reset();
    m_current.reset();
    if (!Planned()) return;
    if (achieved) {
        // Stages that never began are passed over too; after a failure the position stays where it
        // was.
        size_t i = m_next;
        while (i < m_stages.size() && m_stages[i].piece <= m_piece) ++i;
        if (i > 0) m_position = std::max(m_position, m_stages[i - 1].to);
        m_next = i;
        if (m_piece + 1 >= m_pieces) m_complete = true;
    }
    ++m_piece;
}

int CommandProgress::Percent() const {
    // The 1e-9 makes up for binary rounding: 0.29 * 100 comes out just below 29 and would show as
    // 28.
    if (m_complete) return 100;
    // Rounded down, and short of 100 until the outcome says so: a bar full
    // before the last closing line would promise what is not yet done.
    return std::min(99, static_cast<int>(std::floor(m_position * 100 + 1e-9)));
}

}  // namespace korvane
