// What a run of --all shows while its devices' runs go on at once, each on
// a thread of its own. On a terminal every device has one line, redrawn in
// place and never wider than the terminal: its name, the percentage of its
// command, a bar, its stage and its last status text; messages are printed
// above those lines. Elsewhere every text is a line of its own with its
// device's name in front. Every call may come from any device's thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/console/message_repeats.h"
#include "app/console/terminal_view.h"
#include "core/command_progress.h"

namespace korvane {

class BenchDisplay {
public:
    // names: the devices', in the order of their lines; plan: the
    // command's, the same for each.
    BenchDisplay(std::ostream& out, std::ostream& err, TerminalView terminal, std::vector<std::string> names,
                 const std::vector<std::vector<PhaseWork>>& plan = {});
    // Says the repeats still owed; on a terminal the lines stay as drawn.
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    // Asked at every call: whether an interruption is being held off, which
    // is said once, above the devices' lines.
    void WatchInterruptions(std::function<bool()> held);

    struct Count {
        int done;
        int total;
    };
    // A device's status text, with the count it tells where it is progress.
    void Status(size_t device, const std::string& text, std::optional<Count> count);
    void BeginPhase(size_t device, Phase phase);
    void PlanPhases(size_t device, std::span<const PhaseWork> rest);
    void AdvancePhase(size_t device, int done, int total);
    // A message box, or a hint: on standard error.
    void Message(size_t device, const std::string& text);
    // The closing line of one of the device's commands.
    void Outcome(size_t device, const std::string& text, bool succeeded);

private:
    struct Device {
        std::string name;
        CommandProgress progress;
        std::string status;
        std::string line;  // as drawn on a terminal
        MessageRepeats repeats;
    };
    // Each device's line on a terminal, as wide as the terminal is now.
    std::string LineOf(const Device& device) const;
    void Redraw(size_t device);
    // A line above a terminal's device lines, or in order elsewhere.
    void Print(std::ostream& stream, const std::string& text);
    void EndRepeats(Device& device);
    void SayInterruption();

    std::mutex m_lock;
    std::ostream& m_out;
    std::ostream& m_err;
    TerminalView m_terminal;
    int m_drawnWidth = 0;  // the width the lines were last drawn for
    std::vector<Device> m_devices;
    size_t m_nameColumns = 0;
    std::function<bool()> m_interruptionHeld;
    bool m_interruptionSaid = false;
};

}  // namespace korvane
