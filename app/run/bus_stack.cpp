/*
 * Builds the chain of buses a run talks through and winds it up at the end. Open takes the system
 * bus or an emulated machine, claims it where the run drives a device, then puts the verbose and
 * the recording bus in front, so a request passes the recorder, the verbose bus and the bus itself
 * in that order. Finish belongs after the last request, since it ends the recording.
 */
#include "app/run/bus_stack.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "emu/emulated_machine.h"
#include "emu/replay_device.h"
#include "hid/bus/system_hid_bus.h"

namespace korvane {

namespace {

// Whether the trace's path lies in the emulated machine's folder, whose
// files (the flash, the state) the trace would replace.
bool InsideFolder(const std::string& path, const std::string& folder) {
    std::error_code ignored;
    // The trace need not exist yet: weakly_canonical resolves the part of a path that exists and
    // normalises the rest.
    const std::filesystem::path file = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored);
    const std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ignored);
    auto f = file.begin();
    // Compared by component, not by character: with the folder /m/emu, /m/emu/t.txt matches to the
    // folder's end, while /m/emu2/t.txt fails at emu2.
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // a folder named with a trailing separator
        if (f == file.end() || *f != *r) return false;
    }
    return f != file.end();
}

}  // namespace

std::unique_ptr<BusStack> BusStack::Open(const CommandLine& line, bool drives, std::ostream& verboseOut,
                                         std::string& error) {
    auto stack = std::make_unique<BusStack>();
    if (line.emulateDirectory) {
        auto machine = emu::OpenEmulatedMachine(*line.emulateDirectory,
                                                drives ? emu::MachineUse::Drive : emu::MachineUse::Look, error);
        // Taken before the move empties the local pointer; m_bus owns the machine and m_machine
        // only borrows it.
        stack->m_machine = machine.get();
        stack->m_bus = std::move(machine);
    } else {
        stack->m_bus = OpenSystemHidBus();
    }
    // Claimed before the trace is created, so a refused claim leaves no trace file behind.
    if (!stack->m_bus || (drives && !stack->m_bus->ClaimDevices(error))) return nullptr;
    if (line.verbose) stack->m_verbose = std::make_unique<VerboseHidBus>(*stack->m_bus, verboseOut);
    if (!line.recordFile) return stack;
    if (line.emulateDirectory && InsideFolder(*line.recordFile, *line.emulateDirectory)) {
        error = "cannot record the trace: " + *line.recordFile + ": inside the emulated machine's folder " +
                *line.emulateDirectory + ", whose files it could replace; record it elsewhere";
        return nullptr;
    }
    stack->m_traceFile = GrowingFile::Create(*line.recordFile, error);
    if (!stack->m_traceFile) {
        error = "cannot record the trace: " + error;
        return nullptr;
    }
    HidBus& watched = stack->m_verbose ? *stack->m_verbose : *stack->m_bus;
    // The callback below keeps this reference after Open returns: the file lives on the heap, and
    // m_recorder, declared after m_traceFile, is destroyed before it.
    GrowingFile& trace = *stack->m_traceFile;
    stack->m_recorder = std::make_unique<RecordingHidBus>(
        watched, [&trace](const std::string& text, std::string& why) { return trace.Append(text, why); },
        PlatformName());
    // Its header is on the disk before anything is sent, or the run ends
    // here: a full disk must not leave a run with an empty trace.
    if (!stack->m_recorder->WriteProblem().empty()) {
        error = "cannot record the trace: " + stack->m_recorder->WriteProblem();
        return nullptr;
    }
    return stack;
}

bool BusStack::Replays() const {
    if (!m_machine) return false;
    const auto& devices = m_machine->Devices();
    // One replaying device among several is enough.
    return std::any_of(devices.begin(), devices.end(), [](const auto& device) {
        return dynamic_cast<const emu::ReplayDevice*>(device.get()) != nullptr;
    });
}

std::vector<std::string> BusStack::Finish() {
    std::vector<std::string> problems;
    if (m_recorder) {
        // Finished before WriteProblem is read, so a failure in ending the trace is reported too.
        m_recorder->Finish();
        if (!m_recorder->WriteProblem().empty())
            problems.push_back("the trace is incomplete: " + m_recorder->WriteProblem());
    }
    if (m_machine) {
        if (std::string problem = m_machine->FinishRun(); !problem.empty()) problems.push_back(problem);
    }
    return problems;
}

}  // namespace korvane
