// What a run of --all shows while its devices' runs go on at once, each on
// a thread of its own. On a terminal every device has one line, redrawn in
// place: its name, its stage and its progress; messages are printed above
// those lines. Elsewhere every text is a line of its own with its device's
// name in front. Every call may come from any device's thread.
#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/console/message_repeats.h"
#include "core/dialog_port.h"

namespace korvane {

class BenchDisplay {
public:
    // names: the devices', in the order of their lines.
    BenchDisplay(std::ostream& out, std::ostream& err, bool terminal, std::vector<std::string> names);
    // Says the repeats still owed; on a terminal the lines stay as drawn.
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    struct Count {
        int done;
        int total;
    };
    // A device's status text, with the count it tells where it is progress.
    void Status(size_t device, const std::string& text, std::optional<Count> count);
    void BeginPhase(size_t device, Phase phase);
    // A message box, or a hint: on standard error.
    void Message(size_t device, const std::string& text);
    // The closing line of one of the device's commands.
    void Outcome(size_t device, const std::string& text);

private:
    struct Device {
        std::string name;
        std::optional<Phase> phase;
        std::string line;  // as drawn on a terminal
        MessageRepeats repeats;
    };
    // Each device's line on a terminal, from its name, stage and status.
    std::string LineOf(const Device& device, const std::string& status, std::optional<Count> count) const;
    void Redraw(size_t device);
    // A line above a terminal's device lines, or in order elsewhere.
    void Print(std::ostream& stream, const std::string& text);
    void EndRepeats(Device& device);

    std::mutex m_lock;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_terminal;
    std::vector<Device> m_devices;
    size_t m_nameWidth = 0;
};

}  // namespace korvane
