// The bus a run talks through: the system's HID devices or the emulated
// machine, claimed where the run drives a device, with the buses that watch
// its traffic stacked in front (-v, --record). The commands never know
// they are there.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "emu/emulated_hid_bus.h"
#include "hid/bus/hid_bus.h"
#include "hid/bus/recording_hid_bus.h"
#include "hid/bus/verbose_hid_bus.h"
#include "platform/growing_file.h"

namespace korvane {

class BusStack {
public:
    // Nothing, with the reason in error, when the bus cannot be opened or
    // claimed, or the trace cannot be begun.
    static std::unique_ptr<BusStack> Open(const CommandLine& line, bool drives, std::ostream& verboseOut,
                                          std::string& error);

    // What the commands talk through.
    HidBus& Devices() { return m_recorder ? *m_recorder : m_verbose ? *m_verbose : *m_bus; }
    // The bus itself, for a look that is no part of the run's traffic.
    HidBus& Unwatched() { return *m_bus; }
    // The recording of the traffic, where the run makes one.
    RecordingHidBus* Recorder() const { return m_recorder.get(); }
    // The emulated machine, where the run is on one.
    emu::EmulatedHidBus* Machine() const { return m_machine; }
    // A machine that answers from a recording, which a look of its own
    // would put out of step.
    bool Replays() const;
    // What the run found wrong beside what it showed: a trace it could not
    // write, a replay that went another way than its recording, a machine
    // that could not save its state.
    std::vector<std::string> Finish();

private:
    std::unique_ptr<HidBus> m_bus;
    emu::EmulatedHidBus* m_machine = nullptr;
    std::unique_ptr<VerboseHidBus> m_verbose;
    std::unique_ptr<GrowingFile> m_traceFile;
    std::unique_ptr<RecordingHidBus> m_recorder;
};

}  // namespace korvane
